#include "capture/fastforward.h"

#include "effect_library.h"

static void drawNothing(EffectFrame)
{
}

void fastForwardStart(FastForward* ff, const std::vector<Effect*>& list, bool skipping)
{
    ff->list = &list;
    ff->active = skipping;
    ff->standIns.clear();
    // Reserved first: the queue keeps pointers into it.
    ff->standIns.reserve(list.size());
    ff->queued.clear();
    for (Effect* effect : list) {
        ff->standIns.push_back(Effect{effect->length, drawNothing});
        ff->queued.push_back(skipping && !effectKeepsState(effect) ? &ff->standIns.back() : effect);
    }
}

bool frontStandsIn(const FastForward* ff, vector* queue)
{
    return ff->active && vector_total(queue) > 0 && ((Effect*)vector_get(queue, 0))->func == drawNothing;
}

void fastForwardEnd(FastForward* ff, vector* queue)
{
    if (!ff->active)
        return;
    // The queue holds the list's last entries, in order.
    const int offset = (int)ff->list->size() - vector_total(queue);
    for (int i = 0; i < vector_total(queue); i++)
        vector_set(queue, i, (*ff->list)[offset + i]);
    ff->active = false;
}
