// The sound thread's turns, called directly on the settable clock, with the recording device's
// output checked sample by sample: streams, loops, volume laws, fades, pauses, focus, the queue.
// ctest label: threads
#include <gtest/gtest.h>

#include "sound_engine.h"
#include "sound_fixtures.h"

namespace vantox::test {
namespace sound_turn_test {
namespace {

constexpr uint32_t kRate = 8000;  // the device's rate too: no resampling, exact samples

int16_t scaled(int32_t s, int32_t millibels) { return int16_t((int64_t(s) * gain_of_millibels(millibels)) >> 16); }

class SoundTurn : public SoundEngine {
protected:
    void SetUp() override {
        SoundEngine::SetUp();
        write("ramp.wav", wav16(kRate, 2, 20000, ramp));  // 2.5 s
        write("second.wav", wav16(kRate, 2, 8000, ramp));  // 1 s
    }
    // Output in steps of 20 ms with a turn after each, as the thread and device run.
    std::vector<int16_t> play_for(uint32_t ms) {
        std::vector<int16_t> out;
        for (uint32_t t = 0; t < ms; t += 20) {
            auto part = render(kRate / 50);
            out.insert(out.end(), part.begin(), part.end());
            EXPECT_EQ(turn(20), 0);
        }
        return out;
    }
    // Plays a sound at full volume from its start: load and play in one turn, the jump of a
    // fade of 0 in the next.
    ObjectNode* playing(const std::string& file, const std::string& name = "s", uint8_t kind = 2) {
        ObjectNode* n = node(name);
        load(n, file, kind);
        queue(n, 2, 0);
        EXPECT_EQ(turn(), 0);
        EXPECT_EQ(turn(1), 0);
        EXPECT_EQ(rec(n).state, 3);
        return n;
    }
    // Expects frames [0, count) of out to be the ramp's frames from(i), scaled.
    template <class From>
    void expect_ramp(const std::vector<int16_t>& out, size_t count, From from, int32_t mb = 0) {
        ASSERT_GE(out.size(), count * 2);
        for (size_t i = 0; i < count; ++i) {
            int64_t f = from(i);
            int16_t l = f < 0 ? 0 : scaled(ramp(uint32_t(f), 0), mb), r = f < 0 ? 0 : scaled(ramp(uint32_t(f), 1), mb);
            if (out[2 * i] != l || out[2 * i + 1] != r) {
                ADD_FAILURE() << "frame " << i << ": " << out[2 * i] << "," << out[2 * i + 1] << " expected " << l << "," << r;
                return;
            }
        }
    }
};

TEST_F(SoundTurn, PlaysAWavFromItsStartAndLoopsEndlessly) {
    ObjectNode* n = playing("ramp.wav");
    EXPECT_EQ(rec(n).length, 2500);
    EXPECT_EQ(rec(n).loop_end, 2500);
    auto out = play_for(3000);
    expect_ramp(out, 24000, [](size_t i) { return int64_t(i % 20000); });
    EXPECT_EQ(rec(n).state, 3);
    EXPECT_EQ(rec(n).loops_played, 1);
}

TEST_F(SoundTurn, LoopStartAndCountThenSilenceAndIdle) {
    ObjectNode* n = node("s");
    load(n, "second.wav", 2);
    rec(n).loops_wanted = 2;
    queue(n, 7, 2);
    queue(n, 10, 250);
    queue(n, 2, 0);
    turn();
    turn(1);
    auto out = play_for(2000);
    expect_ramp(out, 16000, [](size_t i) -> int64_t { return i < 8000 ? int64_t(i) : i < 14000 ? int64_t(i - 6000) : -1; });
    // The second pass ends at 1.75 s: the stream is closed and the sound idle.
    EXPECT_EQ(rec(n).state, 0);
    EXPECT_EQ(rec(n).loops_played, 0);
    EXPECT_FALSE(rec(n).buffer);
}

TEST_F(SoundTurn, VolumeAndPanLawsThroughGroups) {
    struct Case {
        int32_t level;
        int32_t millibels;
    } levels[] = {{256, 0}, {255, -6}, {128, -1204}, {64, -2408}, {2, -8428}, {1, -9632}, {0, -10000}, {-5, -10000}};
    for (const Case& c : levels) EXPECT_EQ(volume_millibels(c.level), c.millibels) << c.level;
    struct Pan {
        int32_t pan, millibels;
    } pans[] = {{0, -10000}, {128, -1204}, {256, 0}, {384, 1204}, {512, 10000}, {513, 0}, {-1, 0}};
    for (const Pan& p : pans) EXPECT_EQ(pan_millibels(p.pan), p.millibels) << p.pan;
    EXPECT_EQ(speed_frequency(44100, 0), 22050u);
    EXPECT_EQ(speed_frequency(44100, 512), 66150u);
    EXPECT_EQ(speed_frequency(44100, 700), 44100u);

    ObjectNode* group = node("g", kGroupNode);
    ObjectNode* n = node("s", kLeafNode, group);
    load(n, "ramp.wav", 2);
    queue(n, 2, 0);
    turn();
    turn(1);
    queue(group, 5, 128);
    queue(n, 5, 128);
    turn();
    EXPECT_EQ(get_effective_volume(n), 64);
    auto out = render(100);
    expect_ramp(out, 100, [](size_t i) { return int64_t(i); }, -2408);
    // A group switched off silences what is below it, which plays on.
    rec(group).on = 0;
    queue(n, 5, 128);
    turn();
    out = render(100);
    expect_ramp(out, 100, [](size_t i) { return int64_t(i + 100); }, -10000);
    EXPECT_EQ(rec(n).state, 3);
    // Pan 384: the left channel loses 1204 mB.
    rec(group).on = 1;
    queue(n, 5, 256);
    queue(group, 5, 256);
    queue(n, 11, 384);
    turn();
    out = render(10);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(out[2 * i], scaled(ramp(uint32_t(200 + i), 0), -1204));
        EXPECT_EQ(out[2 * i + 1], ramp(uint32_t(200 + i), 1));
    }
}

TEST_F(SoundTurn, SpeedChangesTheRateTheBufferIsRead) {
    ObjectNode* n = playing("ramp.wav");
    queue(n, 12, 512);  // one and a half times
    turn();
    auto out = render(100);
    for (size_t i = 0; i < 100; i += 2) EXPECT_EQ(out[2 * i], ramp(uint32_t(i * 3 / 2), 0)) << i;
    uint32_t play = 0, w = 0;
    rec(n).buffer->position(play, w);
    EXPECT_EQ(play, 150u * 4);
}

TEST_F(SoundTurn, FadesInOverTimeThenOutToIdle) {
    ObjectNode* n = node("s");
    load(n, "ramp.wav", 2);
    queue(n, 2, 1000);
    turn();
    EXPECT_EQ(rec(n).fade_step, 262);
    turn(500);
    EXPECT_EQ(rec(n).volume, 262 * 500 / 1024);
    EXPECT_EQ(rec(n).state, 2);
    turn(500);
    EXPECT_EQ(rec(n).volume, 255);
    turn(1);
    EXPECT_EQ(rec(n).volume, 256);
    EXPECT_EQ(rec(n).state, 3);

    // A fade-out started during a fade-in begins from the level reached.
    ObjectNode* m = node("m");
    load(m, "ramp.wav", 2);
    queue(m, 2, 1000);
    turn();
    turn(400);
    int32_t reached = rec(m).volume;
    queue(m, 4, 100);
    turn();
    EXPECT_EQ(rec(m).state, 4);
    EXPECT_EQ(rec(m).fade_start_volume, reached);
    turn(50);
    EXPECT_LT(rec(m).volume, reached);
    turn(100);
    EXPECT_EQ(rec(m).state, 0);
    EXPECT_EQ(rec(m).volume, 256);
    EXPECT_EQ(rec(m).target_volume, 256);
    EXPECT_FALSE(rec(m).buffer);
}

TEST_F(SoundTurn, PlayDuringAFadeOutRestartsFromTheStartNextTurn) {
    ObjectNode* n = playing("ramp.wav");
    play_for(200);
    queue(n, 4, 1000);
    turn();
    queue(n, 2, 0);
    turn();
    EXPECT_EQ(rec(n).state, 0);
    turn();
    EXPECT_EQ(rec(n).state, 2);
    turn(1);
    auto out = render(50);
    expect_ramp(out, 50, [](size_t i) { return int64_t(i); });
}

TEST_F(SoundTurn, PauseHoldsTheFadeAndThePlace) {
    ObjectNode* n = node("s");
    load(n, "ramp.wav", 2);
    queue(n, 2, 2000);
    turn();
    play_for(1000);
    int32_t level = rec(n).volume;
    queue(n, 3, 1);
    turn();
    EXPECT_TRUE(rec(n).stream_paused);
    EXPECT_FALSE(rec(n).buffer);
    auto silent = play_for(5000);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(rec(n).volume, level);
    queue(n, 3, 0);
    turn();
    EXPECT_FALSE(rec(n).stream_paused);
    EXPECT_EQ(rec(n).state, 2);
    turn(0);
    EXPECT_NEAR(rec(n).volume, level, 3);
    play_for(1100);
    EXPECT_EQ(rec(n).state, 3);
}

TEST_F(SoundTurn, PausedBeforePlayAPlayedSoundWaitsPausedWithoutError) {
    ObjectNode* n = node("s");
    load(n, "ramp.wav", 2);
    queue(n, 3, 1);  // paused while only loaded
    queue(n, 2, 0);
    EXPECT_EQ(turn(), 0);
    EXPECT_EQ(rec(n).state, 2);
    EXPECT_TRUE(rec(n).stream_paused);
    play_for(100);
    queue(n, 3, 0);
    EXPECT_EQ(turn(), 0);
    turn(1);
    EXPECT_EQ(rec(n).state, 3);
    auto out = render(50);
    expect_ramp(out, 50, [](size_t i) { return int64_t(i); });
    EXPECT_TRUE(dialogs().message_boxes.empty());
}

TEST_F(SoundTurn, PausingAGroupPausesItsPlayingChildrenAndResumesThem) {
    ObjectNode* group = node("g", kGroupNode);
    ObjectNode* a = node("a", kLeafNode, group);
    ObjectNode* b = node("b", kLeafNode, group);
    for (ObjectNode* n : {a, b}) {
        load(n, "ramp.wav", 2);
        queue(n, 2, 0);
    }
    turn();
    turn(1);
    queue(group, 3, 1);
    EXPECT_EQ(turn(), 0);
    play_for(200);  // turns without error
    EXPECT_TRUE(rec(a).stream_paused && rec(b).stream_paused);
    // b is paused by the script too: resuming the group leaves it paused.
    queue(b, 3, 1);
    queue(group, 3, 0);
    EXPECT_EQ(turn(), 0);
    EXPECT_FALSE(rec(a).stream_paused);
    EXPECT_TRUE(rec(b).stream_paused);
    EXPECT_TRUE(dialogs().message_boxes.empty());
}

TEST_F(SoundTurn, FocusLossPausesEverythingAndFocusResumesWhatMayPlay) {
    std::atomic<uint8_t>& window0_active = e().script.window0_active;
    window0_active = 1;  // the sounds start with window 0 in the foreground
    e().script.keep_running_flag = 0;
    ObjectNode* a = playing("ramp.wav", "a");
    ObjectNode* b = playing("ramp.wav", "b");
    ObjectNode* off = playing("ramp.wav", "off");
    queue(b, 3, 1);
    turn();
    window0_active = 0;
    turn();
    EXPECT_EQ(e().sound.sound_focus_paused, 1);
    EXPECT_TRUE(rec(a).stream_paused && rec(off).stream_paused);
    // A play dispatched while the focus is away starts paused.
    ObjectNode* late = node("late");
    load(late, "ramp.wav", 2);
    queue(late, 2, 0);
    EXPECT_EQ(turn(), 0);
    EXPECT_TRUE(rec(late).stream_paused);
    rec(off).on = 0;
    window0_active = 1;
    EXPECT_EQ(turn(), 0);
    EXPECT_EQ(e().sound.sound_focus_paused, 0);
    EXPECT_FALSE(rec(a).stream_paused);
    EXPECT_FALSE(rec(late).stream_paused);
    EXPECT_TRUE(rec(b).stream_paused);    // paused by the script
    EXPECT_TRUE(rec(off).stream_paused);  // not audible
    EXPECT_TRUE(dialogs().message_boxes.empty());
}

TEST_F(SoundTurn, AnEmptyEndlessLoopGivesSilenceInsteadOfSpinning) {
    ObjectNode* n = playing("ramp.wav");
    queue(n, 8, 0);  // loop end 0, endless
    turn();
    auto out = play_for(3000);
    // After the two seconds already in the buffer, silence.
    EXPECT_TRUE(std::all_of(out.begin() + 2 * 17000, out.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(SoundTurn, ALoadWhilePlayingHoldsTheCommandsBehindItOneTurn) {
    ObjectNode* n = playing("ramp.wav");
    queue(n, 1, 0, "second.wav");
    queue(n, 5, 100);
    turn();
    EXPECT_EQ(rec(n).state, 0);
    EXPECT_EQ(rec(n).volume, 256);
    turn();
    EXPECT_EQ(rec(n).state, 1);
    EXPECT_EQ(rec(n).length, 1000);
    EXPECT_EQ(rec(n).volume, 100);
}

TEST_F(SoundTurn, QueueHoldsAtMost1023CommandsAndForgetsDeletedNodes) {
    ObjectNode* n = node("s");
    for (int i = 0; i < 1023; ++i) ASSERT_GE(queue(n, 13), 0);
    EXPECT_EQ(queue(n, 13), -1);
    EXPECT_EQ(report_codes(), std::vector<int32_t>{110200});
    forget_sound_commands(e(), n);
    turn();
    EXPECT_EQ(e().sound.queue.completed, 1023u);
    EXPECT_EQ(e().sound.queue.read_index, e().sound.queue.write_index);
    // A skipped slot is never handed to a handler: a freed node would be read there.
    ObjectNode* gone = node("gone");
    queue(gone, 5, 7);
    forget_sound_commands(e(), gone);
    rec(gone).volume = 1;
    turn();
    EXPECT_EQ(rec(gone).volume, 1);
}

TEST_F(SoundTurn, StartPointsBeforeAndBeyondTheSound) {
    write("cd.wav", wav16(44100, 2, 44100, ramp));
    ObjectNode* n = node("s");
    load(n, "cd.wav", 2);
    turn();
    SoundRecord& r = rec(n);
    ASSERT_EQ(seek_sound_stream_ms(r, -500), 0);
    EXPECT_EQ(r.leading_silence, 88200);
    r.leading_silence = 0;
    ASSERT_EQ(seek_sound_stream_ms(r, 5000), 0);
    EXPECT_EQ(r.stream_position, 990 * 176400 / 1000);
    EXPECT_EQ(r.decoder_position, 990 * 176400 / 1000);
}

TEST_F(SoundTurn, AWriteCursorAtTheMiddleRefillsNothing) {
    ObjectNode* n = playing("ramp.wav");
    EXPECT_EQ(rec(n).half_marker, 2);
    render(kRate);  // the play cursor reaches the middle
    turn();
    EXPECT_EQ(rec(n).half_marker, 2);
    render(1);
    turn();
    EXPECT_EQ(rec(n).half_marker, 1);
}

TEST_F(SoundTurn, ClosingSilencesAndIdlesEverySound) {
    ObjectNode* n = playing("ramp.wav");
    e().core.closing_flag = 1;
    EXPECT_EQ(turn(), 1);
    EXPECT_EQ(rec(n).state, 0);
}

TEST_F(SoundTurn, OggStreamsPlayAndChainedOnesStopTheEngineWithTheirMessage) {
    write("tone.ogg", ogg_sine(kRate, 2, kRate));
    ObjectNode* n = node("s");
    load(n, "tone.ogg", 1);
    queue(n, 2, 0);
    ASSERT_EQ(turn(), 0);
    turn(1);
    EXPECT_EQ(rec(n).length, 1000);
    EXPECT_EQ(rec(n).format.bits, 16);
    EXPECT_EQ(rec(n).bytes_per_second, kRate * 4);
    auto out = play_for(500);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t s) { return s > 8000; }));

    auto chained = ogg_sine(kRate, 2, kRate, 1);
    auto second = ogg_sine(kRate, 1, kRate, 2);
    chained.insert(chained.end(), second.begin(), second.end());
    write("chained.ogg", chained);
    ObjectNode* c = node("c");
    load(c, "chained.ogg", 1);
    EXPECT_EQ(turn(), 1);
    EXPECT_EQ(e().core.closing_flag, 1);
    ASSERT_EQ(dialogs().message_boxes.size(), 1u);
    EXPECT_EQ(dialogs().message_boxes[0].caption, "DEBUG Message");
    EXPECT_EQ(dialogs().message_boxes[0].text.find("OGG"), 10u);
}

// The box gives the code and the file; the maker's line on the terminal and in the log too.
TEST_F(SoundTurn, AFileTheStreamRefusesStopsTheEngineWithItsCode) {
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        uint8_t kind;
        const char* code;
    } cases[] = {
        {"cut.wav", std::vector<uint8_t>(40, 'R'), 2, "10040"},
        {"junk.ogg", std::vector<uint8_t>(300, 7), 1, "1030"},
    };
    for (const Case& c : cases) {
        dialogs().message_boxes.clear();
        e().core.closing_flag = 0;
        write(c.file, c.bytes);
        ObjectNode* n = node(c.file);
        load(n, c.file, c.kind);
        EXPECT_EQ(turn(), 1) << c.file;
        ASSERT_EQ(dialogs().message_boxes.size(), 1u) << c.file;
        EXPECT_NE(dialogs().message_boxes[0].text.find(std::string(c.code) + "\n"), std::string::npos) << c.file;
        // The box and the maker's line name the file (ファイル：).
        EXPECT_NE(dialogs().message_boxes[0].text.find(std::string("\x83t\x83@\x83" "C\x83\x8B\x81" "F") + c.file),
                  std::string::npos)
            << c.file;
        const std::vector<std::string>& notes = game_.platform().process.notes();
        ASSERT_FALSE(notes.empty()) << c.file;
        EXPECT_EQ(notes.back().rfind("vantox: error -" + std::string(c.code) + ": ", 0), 0u) << notes.back();
        EXPECT_NE(notes.back().find(c.file), std::string::npos) << notes.back();
        EXPECT_NE(game_.read_log().find(notes.back().substr(8)), std::string::npos) << c.file;
        // Kept as a fatal report under its own code, so the run ends as a failure.
        ASSERT_FALSE(e().core.errors.reports.empty());
        EXPECT_EQ(e().core.errors.reports.back().code, -std::stoi(c.code)) << c.file;
        EXPECT_EQ(e().core.errors.reports.back().fatal, 1) << c.file;
        // The failed command stays first in the queue; drop it for the next case.
        forget_sound_commands(e(), n);
        turn();
    }
}

// Samples no buffer plays (compressed, or more channels than two) are that sound's report, not
// the engine's end: the sound stays unloaded and a play of it does nothing.
TEST_F(SoundTurn, ASoundWhoseSamplesCannotPlayIsReportedAndTheRestGoesOn) {
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"adpcm.wav", riff({{"fmt ", fmt_body(2, 2, 8000, 4)}, {"data", std::vector<uint8_t>(64)}})},
        {"six.wav", riff({{"fmt ", fmt_body(1, 6, 8000, 16)}, {"data", std::vector<uint8_t>(120)}})},
    };
    ObjectNode* other = playing("ramp.wav", "other");
    for (const Case& c : cases) {
        e().core.errors.reports.clear();
        write(c.file, c.bytes);
        ObjectNode* n = node(c.file);
        load(n, c.file, 2);
        queue(n, 2, 0);
        EXPECT_EQ(turn(), 0) << c.file;
        EXPECT_EQ(report_codes(), std::vector<int32_t>{104010}) << c.file;
        EXPECT_EQ(e().core.errors.reports[0].fatal, 0) << c.file;
        EXPECT_NE(e().core.errors.reports[0].text.find(c.file), std::string::npos) << c.file;
        EXPECT_EQ(rec(n).state, 0) << c.file;
        EXPECT_EQ(rec(n).file_name, "") << c.file;
        EXPECT_TRUE(rec(n).file_data.empty()) << c.file;
        EXPECT_EQ(e().core.closing_flag, 0) << c.file;
    }
    EXPECT_TRUE(dialogs().message_boxes.empty());
    EXPECT_EQ(rec(other).state, 3);
}

// 24-bit, 32-bit and float WAVs play as the 16-bit ramp they hold, from the start and again
// after a pause, which opens the stream anew.
TEST_F(SoundTurn, WideAndFloatWavsPlayAs16Bit) {
    auto wide = [](uint32_t bytes, uint16_t tag) {
        std::vector<uint8_t> d;
        for (uint32_t f = 0; f < 20000; ++f)
            for (int c = 0; c < 2; ++c) {
                int16_t v = ramp(f, c);
                if (tag == 3) {
                    float x = float(v) / 32767.0f;
                    uint32_t bits;
                    std::memcpy(&bits, &x, 4);
                    put_u32(d, bits);
                    continue;
                }
                for (uint32_t i = 0; i + 2 < bytes; ++i) d.push_back(0x7F);
                put_u16(d, uint16_t(v));
            }
        return riff({{"fmt ", fmt_body(tag, 2, kRate, uint16_t(bytes * 8))}, {"data", d}});
    };
    write("w24.wav", wide(3, 1));
    write("w32.wav", wide(4, 1));
    write("f32.wav", wide(4, 3));
    for (const char* file : {"w24.wav", "w32.wav", "f32.wav"}) {
        SCOPED_TRACE(file);
        ObjectNode* n = playing(file, file);
        EXPECT_EQ(rec(n).length, 2500);
        EXPECT_EQ(rec(n).format.bits, 16);
        auto out = play_for(1000);
        expect_ramp(out, 8000, [](size_t i) { return int64_t(i); });
        queue(n, 3, 1);
        turn();
        queue(n, 3, 0);
        turn();
        out = play_for(500);
        expect_ramp(out, 4000, [](size_t i) { return int64_t(i + 8000); });
        queue(n, 14);
        turn();
    }
    EXPECT_TRUE(report_codes().empty());
}

// Files cut short (even by one byte) still decode to their end: they play what they have, with
// no report. A cut Ogg file ends with its last whole page.
TEST_F(SoundTurn, CutFilesPlayWhatTheyHave) {
    // At the rate of real files, whose pages hold about a second each at this bit rate.
    const auto ogg = ogg_sine(44100, 2, 8 * 44100);
    const auto wav = wav16(kRate, 2, 3 * kRate, ramp);
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        uint8_t kind;
        int64_t min_length, max_length;
    } cases[] = {
        {"ogg_last_byte.ogg", std::vector<uint8_t>(ogg.begin(), ogg.end() - 1), 1, 5000, 7999},
        {"ogg_half.ogg", std::vector<uint8_t>(ogg.begin(), ogg.begin() + long(ogg.size() / 2)), 1, 1000, 6000},
        {"wav_last_byte.wav", std::vector<uint8_t>(wav.begin(), wav.end() - 1), 2, 2999, 2999},
        {"wav_half.wav", std::vector<uint8_t>(wav.begin(), wav.begin() + long(wav.size() / 2)), 2, 1400, 1500},
    };
    for (const Case& c : cases) {
        write(c.file, c.bytes);
        ObjectNode* n = node(c.file);
        load(n, c.file, c.kind);
        queue(n, 2, 0);
        turn();
        turn(1);
        ASSERT_EQ(report_codes(), std::vector<int32_t>{}) << c.file;
        EXPECT_GE(rec(n).length, c.min_length) << c.file;
        EXPECT_LE(rec(n).length, c.max_length) << c.file;
        auto out = play_for(c.max_length + 500);
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t v) { return v != 0; })) << c.file;
        EXPECT_EQ(e().core.closing_flag, 0) << c.file;
        EXPECT_TRUE(report_codes().empty()) << c.file;
        queue(n, 14);
        turn();
    }
}

// Bytes that hold no Ogg page for longer than two of the largest pages end the stream: junk
// behind a file is not searched (it froze the game), damage between pages is passed over.
TEST_F(SoundTurn, TheOggStreamEndsWithItsLastPage) {
    const auto ogg = ogg_sine(kRate, 2, kRate);
    auto with_junk = [&](size_t junk_bytes, uint8_t fill) {
        auto f = ogg;
        f.insert(f.end(), junk_bytes, fill);
        return f;
    };
    std::vector<uint8_t> far_page = with_junk(300000, 0x4F);  // 'O', the pattern's first byte
    far_page.insert(far_page.end(), ogg.begin(), ogg.end());
    auto mid_junk = ogg;
    mid_junk.insert(mid_junk.begin() + long(ogg.size() / 2), 5000, 0x11);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t end;
    } cases[] = {
        {"whole", ogg, ogg.size()},
        {"junk behind", with_junk(3 << 20, 0x4F), ogg.size()},
        {"a page far behind junk", far_page, ogg.size()},
        {"junk between pages", mid_junk, mid_junk.size()},
        {"nothing but junk", std::vector<uint8_t>(100000, 7), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ogg_pages_end(c.bytes), c.end) << c.what;

    write("junk.ogg", with_junk(3 << 20, 0x4F));
    ObjectNode* n = playing("junk.ogg", "s", 1);
    EXPECT_EQ(rec(n).length, 1000);
    auto out = play_for(500);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t v) { return v > 8000; }));
    EXPECT_TRUE(report_codes().empty());
}

// Unsigned 8-bit silence is 0x80: the end of the last pass and the lead-in of a negative start
// point are silent, not full scale.
TEST_F(SoundTurn, EightBitSilenceIsTheMiddleValue) {
    std::vector<uint8_t> samples(4000, 0x80 + 0x20);  // half a second, mono
    write("u8.wav", riff({{"fmt ", fmt_body(1, 1, kRate, 8)}, {"data", samples}}));
    ObjectNode* n = node("s");
    load(n, "u8.wav", 2);
    rec(n).loops_wanted = 1;
    queue(n, 7, 1);
    queue(n, 9, -250);
    queue(n, 2, 0);
    turn();
    turn(1);
    auto out = play_for(1500);
    auto level = [&](size_t frame) { return out[2 * frame]; };
    for (size_t f : {size_t(0), size_t(1000), size_t(1999)}) EXPECT_EQ(level(f), 0) << f;  // lead-in
    for (size_t f : {size_t(2000), size_t(4000), size_t(5999)}) EXPECT_EQ(level(f), 0x20 * 256) << f;
    // After the end, until the turn that sees it closes the stream.
    for (size_t f : {size_t(6000), size_t(6050), size_t(6079), size_t(11999)}) EXPECT_EQ(level(f), 0) << f;
}

}  // namespace
}  // namespace sound_turn_test
}  // namespace vantox::test
