// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Several channels in the received bytes: "FF FE 01" frames of 1 to 8
// samples of 8 or 16 bits, or text lines of "label:value" fields; the
// fourteen information windows ("FF Fk (0F-k) text 00") in both; the
// sample sets kept in a bounded ring; their CSV; and the stored settings.
// Pure.
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

constexpr int kMaxChannels = 8;
constexpr int kInfoWindows = 14;

struct ChannelSettings {
    enum Format { Frames, Text };
    bool multi = false;     // MultiChannel
    Format format = Frames;  // ChannelFormat
    int count = 2;           // ChannelCount, 1 to 8 (frames)
    int bits = 8;            // SampleBits, 8 or 16 (frames)
    int points = 500;        // WavePoints, 100 to 100000: the span shown
};
// From velto-extra.ini's values (value(key): "" when missing); a bad value
// is named in problems and its default kept.
ChannelSettings ReadChannelSettings(const std::function<std::string(const std::string&)>& value,
                                    std::vector<std::string>& problems);
std::vector<std::pair<std::string, std::string>> ChannelSettingsValues(const ChannelSettings& s);

// One sample set: a value per channel, NaN where a line had no field.
using SampleSet = std::array<double, kMaxChannels>;

// What the parser found, handed on as it is found.
class ChannelSink {
public:
    virtual ~ChannelSink() = default;
    virtual void samples(const SampleSet& set, int channels) = 0;
    // A text line's labels (channel i's, "" none), when it had any.
    virtual void labels(const std::array<std::string, kMaxChannels>& labels) = 0;
    // Information window k (0 to 13) shows text (its bytes as sent).
    virtual void info(int window, const std::string& text) = 0;
};

// Reads the received stream; state carries across chunks, so a frame or a
// line split anywhere is read as whole.
class ChannelParser {
public:
    static constexpr size_t kMaxInfo = 1024;  // an information text longer than this is dropped
    static constexpr size_t kMaxLine = 4096;  // a longer text line is skipped
    explicit ChannelParser(const ChannelSettings& s);
    void feed(const char* bytes, size_t n, ChannelSink& sink);

private:
    void lineEnded(ChannelSink& sink);
    enum State { Scan, Header1, Header2, Data, InfoCheck, InfoText };
    ChannelSettings s_;
    State state_ = Scan;
    int info_ = 0;             // the window whose frame is being read
    std::string body_;         // a frame's data or an information text
    std::string line_;         // a text line so far
    bool lineTooLong_ = false;
};

// A text line as sample values: fields split by comma, space or tab, each
// "label:value" or a bare number; false when any field is no number.
bool ParseSampleLine(const std::string& line, std::vector<double>& values, std::vector<std::string>& labels);

// The sample sets kept: the newest `capacity`, in order; `total` counts all.
// The room for all of them is taken at the first set (only the pages
// written are memory).
class SampleRing {
public:
    explicit SampleRing(size_t capacity) : capacity_(capacity) {}
    void add(const SampleSet& set, int channels);
    size_t size() const { return size_; }
    uint64_t total() const { return total_; }
    // Set i of those kept (0 the oldest).
    const SampleSet& at(size_t i) const { return sets_[(head_ + i) % sets_.size()]; }
    // The widest set kept so far (the CSV's columns).
    int channels() const { return channels_; }
    void clear();

private:
    size_t capacity_;
    std::vector<SampleSet> sets_;
    size_t head_ = 0, size_ = 0;
    uint64_t total_ = 0;
    int channels_ = 0;
};

// A frame's sample as shown: with signedBits (8 or 16) the two's complement
// of that width, else as stored.
double ShownSample(double v, int signedBits);

// The CSV of the kept sets: "index,<label or chN>,..." then one line a set,
// values as received (integers without a fraction; signedBits as above);
// index counts from the first set ever received.
std::string SamplesCsv(const SampleRing& ring, const std::array<std::string, kMaxChannels>& labels,
                       int signedBits = 0);

// The points to draw for samples [start, end) of one channel in `columns`
// columns: every sample when there are no more than columns, else each
// column's lowest and highest in the order they came (so peaks are never
// lost). x is the sample's position.
struct PlotPoint {
    double x, y;
};
std::vector<PlotPoint> DecimatedPoints(const SampleRing& ring, int channel, size_t start, size_t end, int columns,
                                       int signedBits = 0);
