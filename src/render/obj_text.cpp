/*
 * Walks the text once, line by line, and checks vertex and face lines as it meets them; lines that
 * begin with another word pass unchecked. The running counts are shared by all the line checks, so
 * a face is held against the vertices above it and not those below. The first fault ends the walk,
 * and its reason gets the line number put in front on the way out.
 */
#include "render/obj_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The words of one line, split at spaces and tabs.
std::vector<std::string> words(const char* line, size_t length)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < length) {
        // The carriage return counts as a blank, so a file with CRLF line ends leaves none on its
        // last word.
        while (i < length && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            i++;
        size_t start = i;
        while (i < length && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            i++;
        if (i > start)
            out.emplace_back(line + start, i - start);
    }
    return out;
}

// strtod alone would take hex, "inf" and "nan" spellings, none of them OBJ
// numbers; a value past the float range becomes infinite when stored.
bool isFiniteCoordinate(const std::string& word)
{
    if (word.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    char* end = nullptr;
    double value = strtod(word.c_str(), &end);
    // strtod must have used the whole word: "1.5-2" fails because it stops at the second sign.
    // Testing the value as a float refuses 1e39, which is finite as a double.
    return end != word.c_str() && *end == 0 && std::isfinite((float)value);
}

int checkVertex(const std::vector<std::string>& w, std::string* error)
{
    // The keyword is word 0, so three coordinates make four words. Words after the third
    // coordinate are accepted unread.
    if (w.size() < 4) {
        *error = "a vertex needs three coordinates";
        return 0;
    }
    for (int k = 1; k <= 3; k++)
        if (!isFiniteCoordinate(w[k])) {
            *error = "vertex coordinate '" + w[k] + "' is not a finite number";
            return 0;
        }
    return 1;
}

// A corner "v", "v/t", "v//n" or "v/t/n": v counts from 1 at the first
// vertex, or back from -1 at the latest one.
int checkCorner(const std::string& corner, size_t vertices, std::string* error)
{
    std::string index = corner.substr(0, corner.find('/'));
    const char* digits = index.c_str() + (index[0] == '-' ? 1 : 0);
    // An empty index, as in "/2", and a plus sign both fail here, before strtoll could accept
    // them.
    bool wellFormed = *digits && strspn(digits, "0123456789") == strlen(digits);
    errno = 0;
    long long n = wellFormed ? strtoll(index.c_str(), nullptr, 10) : 0;
    long long count = (long long)vertices;
    // With 5 vertices, 1 to 5 and -5 to -1 pass, while 0, 6 and -6 do not. errno catches a number
    // too long for long long, which strtoll would clamp.
    if (wellFormed && errno == 0 && n != 0 && n >= -count && n <= count)
        return 1;
    *error = "face corner '" + corner + "' names no vertex of the " + std::to_string(vertices) +
             " defined before it";
    return 0;
}

int checkFace(const std::vector<std::string>& w, size_t vertices, std::string* error)
{
    if (w.size() < 4) {
        *error = "a face needs three corners";
        return 0;
    }
    for (size_t k = 1; k < w.size(); k++)
        if (!checkCorner(w[k], vertices, error))
            return 0;
    return 1;
}

int checkLine(const char* line, size_t length, ObjCounts* counts, std::string* error)
{
    if (length > MAX_OBJ_LINE) {
        *error = "longer than " + std::to_string(MAX_OBJ_LINE) + " bytes";
        return 0;
    }
    std::vector<std::string> w = words(line, length);
    if (w.empty())
        return 1;
    if (w[0] == "v") {
        counts->vertices++;
        return checkVertex(w, error);
    }
    if (w[0] == "f") {
        counts->faces++;
        return checkFace(w, counts->vertices, error);
    }
    return 1;
}

} // namespace

int checkObjText(const std::string& text, ObjCounts* counts, std::string* error)
{
    *counts = ObjCounts{0, 0};
    if (text.empty()) {
        *error = "is empty";
        return 0;
    }
    // This comes before the line checks because the C string functions they use stop at a zero
    // byte and would miss what follows it.
    if (memchr(text.data(), 0, text.size())) {
        *error = "is not an OBJ model (it holds binary data)";
        return 0;
    }
    size_t number = 1;
    for (size_t start = 0; start < text.size(); number++) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (!checkLine(text.data() + start, end - start, counts, error)) {
            *error = "line " + std::to_string(number) + ": " + *error;
            return 0;
        }
        // Steps over the line feed. Text that ends in one leaves start at the size, so no empty
        // last line is checked.
        start = end + 1;
    }
    if (counts->faces == 0) {
        *error = "holds no faces (not an OBJ model?)";
        return 0;
    }
    return 1;
}
