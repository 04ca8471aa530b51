// SPDX-License-Identifier: GPL-3.0-or-later
// Which samples the waveform window plots.
#include <gtest/gtest.h>

#include "wave/waverange.h"

namespace {
// Pages are 500 samples wide: page 1 of 1000 covers 500 to 1000, and the last page of 1234 ends at
// 1234. Live view shows the newest 500 and keeps the stored page. Outside live, 300 samples on
// page 3 reset the page to 0. A page past the data gives an empty range at the count, and the
// all-ones row checks that nothing overflows.
TEST(WaveformRange, PagesAndLiveView) {
    const struct Case {
        uint32_t count, page;
        bool live;
        uint32_t start, end, pageAfter;
    } cases[] = {
        {0, 0, false, 0, 0, 0},          // nothing received
        {0, 0, true, 0, 0, 0},
        {300, 0, false, 0, 300, 0},
        {300, 3, false, 0, 300, 0},      // short data resets the page
        {300, 3, true, 0, 300, 3},       // live leaves the page alone
        {500, 0, false, 0, 500, 0},
        {1000, 0, false, 0, 500, 0},
        {1000, 1, false, 500, 1000, 1},
        {1234, 2, false, 1000, 1234, 2},  // the last page ends at the newest sample
        {1234, 1, false, 500, 1000, 1},
        {1234, 0, true, 734, 1234, 0},
        {1234, 7, false, 1234, 1234, 7},  // past the data (log trimmed): nothing plotted
        {0xFFFFFFFFu, 0xFFFFFFFFu, false, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " samples, page " << c.page << (c.live ? " live" : ""));
        const WaveRange r = WaveformRange(c.count, c.page, c.live);
        EXPECT_EQ(r.start, c.start);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.page, c.pageAfter);
    }
}
}  // namespace

#include <map>

#include "wave/channels.h"

namespace {
// What a parser gave, in order, as text: "s:1,2" a set, "l:a,b" labels,
// "i3:text" an information window.
struct Recorded : ChannelSink {
    std::vector<std::string> got;
    // Each value is cut to an integer and a NaN shows as "-", so the expected strings hold whole
    // numbers only.
    void samples(const SampleSet& set, int channels) override {
        std::string s = "s:";
        for (int c = 0; c < channels; ++c) {
            const double v = set[static_cast<size_t>(c)];
            s += (c ? "," : "") + (std::isnan(v) ? std::string("-") : std::to_string(static_cast<long long>(v)));
        }
        got.push_back(s);
    }
    void labels(const std::array<std::string, kMaxChannels>& l) override {
        std::string s = "l:";
        // Labels end at the first empty one, so two named channels give "l:x,y" however many slots
        // exist.
        for (size_t c = 0; c < l.size() && !l[c].empty(); ++c) s += (c ? "," : "") + l[c];
        got.push_back(s);
    }
    void info(int window, const std::string& text) override { got.push_back("i" + std::to_string(window) + ":" + text); }
};

// Each int becomes one char, so bytes such as 0xFF can be written as numbers.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

ChannelSettings Frames(int count, int bits) {
    ChannelSettings s;
    s.multi = true;
    s.count = count;
    s.bits = bits;
    return s;
}

// The stream fed whole, and cut into two chunks at every position: the
// same findings every time.
std::vector<std::string> FeedEverySplit(const ChannelSettings& s, const std::string& stream) {
    Recorded whole;
    ChannelParser(s).feed(stream.data(), stream.size(), whole);
    // The cut runs up to stream.size() inclusive, so an empty first chunk and an empty second
    // chunk are both tried against one whole feed.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        Recorded parts;
        ChannelParser p(s);
        p.feed(stream.data(), cut, parts);
        p.feed(stream.data() + cut, stream.size() - cut, parts);
        EXPECT_EQ(parts.got, whole.got) << "cut at " << cut;
    }
    return whole.got;
}

// A frame is FF FE 01 followed by count samples of bits/8 bytes each, high byte first, so 12 34
// reads as 4660. FF FE inside the data reads as 65534, not as a header. FF 00 and FF FE 02 before
// a frame are skipped. Three of the four bytes needed give no set.
TEST(ChannelFrames, FoundByHeaderAndLengthWhereverTheChunksAreCut) {
    const struct {
        int count, bits;
        std::string stream;
        std::vector<std::string> sets;
    } cases[] = {
        {2, 8, B({0xFF, 0xFE, 0x01, 10, 20}), {"s:10,20"}},
        {1, 8, B({0xFF, 0xFE, 0x01, 0xFF, 0xFF, 0xFE, 0x01, 7}), {"s:255", "s:7"}},
        {3, 16, B({0xFF, 0xFE, 0x01, 0x12, 0x34, 0xFF, 0xFE, 0x00, 0x01}), {"s:4660,65534,1"}},  // data equal to a header
        {2, 8, "garbage" + B({0xFF, 0x00, 0xFF, 0xFE, 0x02, 0xFF, 0xFF, 0xFE, 0x01, 1, 2}) + "more", {"s:1,2"}},
        {8, 16,
         B({0xFF, 0xFE, 0x01, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0xFF, 0xFF, 0xFF, 0xFE, 0x01, 0, 9, 0, 0, 0, 0,
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         {"s:1,2,3,4,5,6,7,65535", "s:9,0,0,0,0,0,0,0"}},
        {4, 8, B({0xFF, 0xFE, 0x01, 1, 2, 3}), {}},  // cut short: nothing yet
    };
    for (const auto& c : cases) EXPECT_EQ(FeedEverySplit(Frames(c.count, c.bits), c.stream), c.sets) << c.stream.size();
}

// With 8 bits, 255 and 128 become -1 and -128 while 127 stays as it is. Width 0 leaves the raw
// value unchanged.
TEST(ChannelFrames, SignedSamplesAreTheTwosComplementOfTheirWidth) {
    const struct {
        double raw;
        int bits;
        double shown;
    } cases[] = {{255, 8, -1}, {128, 8, -128}, {127, 8, 127}, {0, 8, 0}, {65535, 16, -1}, {32768, 16, -32768},
                 {32767, 16, 32767}, {255, 0, 255}};
    for (const auto& c : cases) EXPECT_EQ(ShownSample(c.raw, c.bits), c.shown) << c.raw << "/" << c.bits;
}

// A label is what comes before a field's last colon, so a:b:7 has the label a:b. Fields split on
// commas, spaces and tabs, and empty fields are skipped. A single field that is not a decimal
// number, such as nan, 0x10 or a bare exponent, rejects the whole line.
TEST(ChannelText, LinesOfNumbersAndLabelsAsPlotterSketchesPrintThem) {
    const struct {
        std::string line;
        bool ok;
        std::vector<double> values;
        std::vector<std::string> labels;
    } cases[] = {
        {"Sensor1:12,Sensor2:34", true, {12, 34}, {"Sensor1", "Sensor2"}},
        {"12 34 56", true, {12, 34, 56}, {"", "", ""}},
        {"temp:-3.5\thum:4.25e1", true, {-3.5, 42.5}, {"temp", "hum"}},
        {"volts: 3.3, amps: 0.25", true, {3.3, 0.25}, {"volts", "amps"}},
        {"+1,,2 ,  3", true, {1, 2, 3}, {"", "", ""}},
        {".5 5. 1E-3", true, {0.5, 5, 0.001}, {"", "", ""}},
        {"a:b:7", true, {7}, {"a:b"}},
        {"Starting...", false, {}, {}},
        {"12 abc", false, {}, {}},
        {"nan", false, {}, {}},
        {"inf", false, {}, {}},
        {"0x10", false, {}, {}},
        {"1e", false, {}, {}},
        {"-", false, {}, {}},
        {"", false, {}, {}},
        {"label:", false, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<double> values;
        std::vector<std::string> labels;
        EXPECT_EQ(ParseSampleLine(c.line, values, labels), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(values, c.values) << c.line;
        EXPECT_EQ(labels, c.labels) << c.line;
    }
}

// In this stream the boot text is skipped, and x:1,y:2 gives its labels before its set. A lone LF
// ends a line just as CR LF does. Nine numbers keep the first eight, the 5000-digit line gives
// nothing, and the unterminated "half" is never emitted.
TEST(ChannelText, EachLineIsASetLabelsNameChannelsAndBadLinesAreSkipped) {
    ChannelSettings s;
    s.multi = true;
    s.format = ChannelSettings::Text;
    const std::string stream = "boot ok\r\nx:1,y:2\r\n3 4\n5\r\n1 2 3 4 5 6 7 8 9\n" + std::string(5000, '7') +
                               "\nhalf";
    EXPECT_EQ(FeedEverySplit(s, stream),
              (std::vector<std::string>{"l:x,y", "s:1,2", "s:3,4", "s:5", "s:1,2,3,4,5,6,7,8"}));
}

// A window is FF, then F0 plus its number, then 0F minus that number, then text up to a NUL. For
// example, window 3 starts FF F3 0C. The two bad entries after the loop must add nothing.
TEST(ChannelInfo, FourteenWindowsInBothFormats) {
    std::string stream;
    std::vector<std::string> want;
    for (int k = 0; k < kInfoWindows; ++k) {
        const std::string text = "win " + std::to_string(k) + " \xCE\xC2\xB6\xC8";  // GBK text
        stream += B({0xFF, 0xF0 + k, 0x0F - k}) + text + B({0});
        want.push_back("i" + std::to_string(k) + ":" + text);
    }
    // A wrong third byte is no window; a text without its end is dropped.
    stream += B({0xFF, 0xF3, 0x0F}) + "nope" + B({0});
    stream += B({0xFF, 0xF1, 0x0E}) + std::string(ChannelParser::kMaxInfo + 1, 'x') + B({0});
    ChannelSettings frames = Frames(2, 8);
    EXPECT_EQ(FeedEverySplit(frames, stream), want);
    ChannelSettings text = frames;
    text.format = ChannelSettings::Text;
    // In text the lines around them are read as well (the bytes of what was
    // no window make a line of no numbers).
    std::vector<std::string> withLines = {"s:1,2"};
    withLines.insert(withLines.end(), want.begin(), want.end());
    withLines.push_back("s:3");
    EXPECT_EQ(FeedEverySplit(text, "1,2\n" + stream + "\n3\n"), withLines);
}

// Capacity 3 keeps the last three of four sets, while total counts all four. In the CSV an
// unlabelled channel is named ch2, and a label with a comma or quote is quoted with the quote
// doubled. 1e20 prints as 1e+20. Passing 16 turns the last column's 65535 into -1.
TEST(SampleRingCsv, KeepsTheNewestAndWritesThemAsReceived) {
    SampleRing ring(3);
    const double no = std::numeric_limits<double>::quiet_NaN();
    ring.add({1, 2.5, no, 0, 0, 0, 0, 0}, 3);
    ring.add({2, -0.125, 7, 0, 0, 0, 0, 0}, 3);
    ring.add({3, 1e20, 255, 0, 0, 0, 0, 0}, 3);
    ring.add({4, 0.1, 65535, 0, 0, 0, 0, 0}, 3);
    EXPECT_EQ(ring.size(), 3u);
    EXPECT_EQ(ring.total(), 4u);
    std::array<std::string, kMaxChannels> labels{"count", "", "a,\"b\""};
    EXPECT_EQ(SamplesCsv(ring, labels),
              "index,count,ch2,\"a,\"\"b\"\"\"\r\n1,2,-0.125,7\r\n2,3,1e+20,255\r\n3,4,0.1,65535\r\n");
    const std::string shownSigned = SamplesCsv(ring, labels, 16);
    EXPECT_EQ(shownSigned.substr(shownSigned.size() - 12), "3,4,0.1,-1\r\n");
}

// The ring holds 11000 samples: a 0 to 99 sawtooth, one spike of 5000 at index 10000, then 999
// ones. Thinning all of them into 100 columns must stay within 200 points and keep x rising. The
// result must also still hold both the spike and the low of 0.
TEST(SampleRingPlot, ThinnedPointsKeepEveryPeak) {
    SampleRing ring(100000);
    for (int i = 0; i < 10000; ++i) ring.add({static_cast<double>(i % 100), 0, 0, 0, 0, 0, 0, 0}, 1);
    ring.add({5000, 0, 0, 0, 0, 0, 0, 0}, 1);  // one spike
    for (int i = 0; i < 999; ++i) ring.add({1, 0, 0, 0, 0, 0, 0, 0}, 1);
    const std::vector<PlotPoint> all = DecimatedPoints(ring, 0, 10500, 10600, 100);
    ASSERT_EQ(all.size(), 100u);  // fits: every sample
    EXPECT_EQ(all.front().x, 10500);
    const std::vector<PlotPoint> thin = DecimatedPoints(ring, 0, 0, ring.size(), 100);
    EXPECT_LE(thin.size(), 200u);
    double top = 0, bottom = 1e9;
    for (size_t i = 0; i < thin.size(); ++i) {
        top = std::max(top, thin[i].y);
        bottom = std::min(bottom, thin[i].y);
        if (i) {
            EXPECT_LT(thin[i - 1].x, thin[i].x);
        }
    }
    EXPECT_EQ(top, 5000);
    EXPECT_EQ(bottom, 0);
    EXPECT_TRUE(DecimatedPoints(ring, 0, 11000, 12000, 10).empty());
}

// Written settings read back unchanged. Five bad values give five problems and the default
// settings. In the last case two problems, with only two keys stored, show that absent keys are
// not counted, while 0 channels and 100001 points are.
TEST(ChannelSettingsStored, ReadBackAsWrittenAndBadValuesNamed) {
    ChannelSettings s;
    s.multi = true;
    s.format = ChannelSettings::Text;
    s.count = 8;
    s.bits = 16;
    s.points = 100000;
    std::map<std::string, std::string> stored;
    for (const auto& kv : ChannelSettingsValues(s)) stored[kv.first] = kv.second;
    std::vector<std::string> problems;
    const auto value = [&](const std::string& k) { return stored.count(k) ? stored[k] : std::string(); };
    const ChannelSettings back = ReadChannelSettings(value, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(ChannelSettingsValues(back), ChannelSettingsValues(s));
    stored = {{"MultiChannel", "yes"}, {"ChannelFormat", "csv"}, {"ChannelCount", "9"}, {"SampleBits", "12"},
              {"WavePoints", "99"}};
    const ChannelSettings bad = ReadChannelSettings(value, problems);
    EXPECT_EQ(problems.size(), 5u);
    EXPECT_EQ(ChannelSettingsValues(bad), ChannelSettingsValues(ChannelSettings()));
    stored = {{"ChannelCount", "0"}, {"WavePoints", "100001"}};
    problems.clear();
    ReadChannelSettings(value, problems);
    EXPECT_EQ(problems.size(), 2u);
}
}  // namespace
