/*
 * Translates between the names typed after an option and the library's effect records, which it
 * borrows and never copies. All three functions go through the library's lookups, so a new library
 * row needs no change here.
 */
#include "effect_list.h"

#include <cstring>

#include "effect_library.h"

std::string effectNames(void)
{
    std::string names;
    for (int i = 0; effectName(i); i++) {
        if (i)
            names += ", ";
        names += effectName(i);
    }
    return names;
}

const char* nameOfEffect(const Effect* effect)
{
    for (int i = 0; effectName(i); i++)
        if (findEffect(effectName(i)) == effect)
            return effectName(i);
    return nullptr;
}

int parseEffectList(const char* text, std::vector<Effect*>* effects, std::string* error)
{
    effects->clear();
    const char* s = text;
    for (;;) {
        const char* comma = strchr(s, ',');
        std::string name = comma ? std::string(s, comma) : std::string(s);
        Effect* effect = findEffect(name.c_str());
        if (!effect) {
            *error = "no effect is named '" + name + "'; the effects are: " + effectNames();
            return 0;
        }
        // Names before a bad one stay in the list when the parse fails.
        effects->push_back(effect);
        // A trailing comma leads to one more round with an empty name, which is refused.
        if (!comma)
            return 1;
        s = comma + 1;
    }
}
