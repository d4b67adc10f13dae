/*
 * Examines the song file itself through libopenmpt, without the player. The fixture loads the
 * module, and the tests read its order list and pattern cells to confirm its length, the accents
 * under the cues and the variety between patterns. The last test renders the audio and measures
 * the level of each pattern. Changing the song or moving a default cue can break these checks,
 * since the cue rows are written out here again.
 */
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/music_support.h"

namespace {

// The soundtrack as the demo needs it: the shape the cues and the timeline
// assume, and a level that is neither silent nor clipped.
class MusicSong : public ::testing::Test {
protected:
    void SetUp() override
    {
        bytes = readFile(songPath());
        // The null arguments leave out libopenmpt's log and error callbacks, its error results and
        // any initial settings; a null module is then the sign of a failed load.
        mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
        ASSERT_NE(mod, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after SetUp has failed, when there may be no module to destroy.
        if (mod)
            openmpt_module_destroy(mod);
    }

    // Names of the instruments struck on a row, on any channel.
    std::set<std::string> struck(int pattern, int row)
    {
        std::set<std::string> names;
        for (int channel = 0; channel < openmpt_module_get_num_channels(mod); channel++) {
            int note = openmpt_module_get_pattern_row_channel_command(mod, pattern, row, channel,
                                                                      OPENMPT_MODULE_COMMAND_NOTE);
            int instrument = openmpt_module_get_pattern_row_channel_command(mod, pattern, row, channel,
                                                                            OPENMPT_MODULE_COMMAND_INSTRUMENT);
            // A note of 0 is an empty cell, and values above 120 are commands such as note off,
            // not pitches. Without an instrument number there is no name to look up.
            if (note == 0 || note > 120 || instrument == 0)
                continue;
            // Cells number instruments from 1 while the name lookup counts from 0, so instrument 1
            // has name 0. The set copies the text, after which the string goes back to libopenmpt,
            // which allocated it.
            const char* name = openmpt_module_get_instrument_name(mod, instrument - 1);
            names.insert(name);
            openmpt_free_string(name);
        }
        return names;
    }

    std::vector<uint8_t> bytes;
    openmpt_module* mod = nullptr;
};

TEST_F(MusicSong, SixPatternsOf64RowsInOrderForAbout42Seconds)
{
    ASSERT_GE(openmpt_module_get_num_patterns(mod), 6);
    ASSERT_GE(openmpt_module_get_num_orders(mod), 6);
    for (int order = 0; order < openmpt_module_get_num_orders(mod); order++) {
        // Walking the order list checks the patterns that are played; one missing from the list is
        // not looked at.
        int pattern = openmpt_module_get_order_pattern(mod, order);
        EXPECT_EQ(openmpt_module_get_pattern_num_rows(mod, pattern), 64) << "pattern " << pattern;
    }
    // The cue table names patterns 1 and 5, so both must be played.
    std::set<int> played;
    for (int order = 0; order < openmpt_module_get_num_orders(mod); order++)
        played.insert(openmpt_module_get_order_pattern(mod, order));
    EXPECT_TRUE(played.count(1) && played.count(5));
    double seconds = openmpt_module_get_duration_seconds(mod);
    EXPECT_GT(seconds, 40.0);
    EXPECT_LT(seconds, 45.0);
}

TEST_F(MusicSong, CrashAndKickOnEveryCueRow)
{
    for (int pattern : {1, 5})
        for (int row : {0, 12, 20, 32, 44}) {
            std::set<std::string> names = struck(pattern, row);
            EXPECT_TRUE(names.count("crash")) << pattern << ":" << row;
            EXPECT_TRUE(names.count("kick")) << pattern << ":" << row;
        }
    // Elsewhere in those patterns the crash stays quiet until the final chord,
    // so the accents stand out.
    for (int pattern : {1, 5})
        for (int row = 0; row < 48; row++)
            if (row != 0 && row != 12 && row != 20 && row != 32 && row != 44) {
                EXPECT_FALSE(struck(pattern, row).count("crash")) << pattern << ":" << row;
            }
}

TEST_F(MusicSong, BeatBassAndLeadWithVariation)
{
    std::set<std::string> everything;
    std::vector<std::string> layouts;
    for (int pattern = 0; pattern < 6; pattern++) {
        std::string layout;
        for (int row = 0; row < 64; row++)
            for (int channel = 0; channel < openmpt_module_get_num_channels(mod); channel++) {
                // Width 0 sets no limit, so the whole cell goes into the text. Cells are joined
                // row by row and channel by channel, so two layouts match only when the patterns
                // read the same throughout.
                const char* cell = openmpt_module_format_pattern_row_channel(mod, pattern, row, channel, 0, 1);
                layout += cell;
                openmpt_free_string(cell);
            }
        layouts.push_back(layout);
        for (int row = 0; row < 64; row++)
            for (const std::string& name : struck(pattern, row))
                everything.insert(name);
    }
    for (const char* name : {"kick", "snare", "bass", "lead"})
        EXPECT_TRUE(everything.count(name)) << name;
    // Starting b after a compares each pair once: 15 comparisons for 6 patterns.
    for (size_t a = 0; a < layouts.size(); a++)
        for (size_t b = a + 1; b < layouts.size(); b++)
            EXPECT_NE(layouts[a], layouts[b]) << "patterns " << a << " and " << b << " are the same";
}

// Each pattern's stretch of sound is audible and never hits full scale.
TEST_F(MusicSong, EveryPatternIsAudibleAndUnclipped)
{
    Reference reference = renderReference(bytes);
    ASSERT_TRUE(reference.loaded);
    std::vector<double> squares(6, 0.0);
    std::vector<size_t> counts(6, 0);
    std::vector<int> peaks(6, 0);
    size_t sample = 0;
    // Each chunk is 2000 stereo frames, or 4000 samples, all credited to the pattern reported for
    // it: chunk 0 covers samples 0 to 3999, chunk 1 starts at 4000. The last chunk may be shorter,
    // hence the min. Samples of other patterns are skipped but still advance the position, which
    // keeps later chunks aligned.
    for (size_t chunk = 0; chunk < reference.positions.size(); chunk++) {
        int pattern = reference.positions[chunk].pattern;
        size_t end = std::min(sample + 2 * 2000, reference.interleaved.size());
        for (; sample < end; sample++) {
            if (pattern < 0 || pattern >= 6)
                continue;
            int v = reference.interleaved[sample];
            squares[(size_t)pattern] += (double)v * v;
            counts[(size_t)pattern]++;
            peaks[(size_t)pattern] = std::max(peaks[(size_t)pattern], std::abs(v));
        }
    }
    for (size_t p = 0; p < 6; p++) {
        // Guards the division below against a pattern that never sounded.
        ASSERT_GT(counts[p], 0u) << "pattern " << p;
        // Level relative to full scale, 32768. The -30 dB limit is an RMS of about 1036; pure
        // silence gives minus infinity and fails.
        double rmsDb = 20 * std::log10(std::sqrt(squares[p] / (double)counts[p]) / 32768.0);
        EXPECT_GT(rmsDb, -30.0) << "pattern " << p;
        EXPECT_LT(peaks[p], 32000) << "pattern " << p;
    }
}

} // namespace
