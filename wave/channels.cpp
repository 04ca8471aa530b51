// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/channels.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {
// Marks a channel with no value: ValueText prints it as an empty field and DecimatedPoints skips
// it.
const double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Accepts only a whole string that is a decimal integer in [lo, hi]. More than six characters is
// refused before parsing, so "100000" passes but "0000001" does not; from_chars refuses a leading
// '+' or blank.
bool IntIn(const std::string& s, int lo, int hi, int& out) {
    if (s.empty() || s.size() > 6) return false;
    int v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// A decimal number: sign, digits, fraction, exponent; nothing else.
bool Number(const std::string& s, double& out) {
    // Checks the grammar by hand before from_chars, so "1.5e3", "5." and ".5" pass while ".",
    // "1e", "inf" and "0x10" fail.
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // digits counts both the whole part and the fraction, which is why "5." and ".5" each count as
    // a number.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp;
        if (exp == 0) return false;
    }
    if (i != s.size()) return false;
    // from_chars takes no leading '+' and ignores the locale.
    const char* from = s.data() + (s[0] == '+' ? 1 : 0);
    const auto r = std::from_chars(from, s.data() + s.size(), out);
    // Out-of-range input fails on ec; the result must also be finite.
    return r.ec == std::errc() && std::isfinite(out);
}

// NaN gives "". A whole value below 2^53 prints as an integer, 200.0 as "200". Anything else takes
// to_chars's shortest round-trip form, 0.1 as "0.1".
std::string ValueText(double v) {
    if (std::isnan(v)) return std::string();
    if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0) return std::to_string(static_cast<long long>(v));
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A field holding a comma, quote, CR or LF is quoted with its quotes doubled: a"b becomes "a""b".
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}
}  // namespace

// A missing key (empty value) keeps its default silently; a present but bad value keeps the
// default and adds a line to problems.
ChannelSettings ReadChannelSettings(const std::function<std::string(const std::string&)>& value,
                                    std::vector<std::string>& problems) {
    ChannelSettings s;
    const std::string multi = value("MultiChannel");
    if (multi == "Y" || multi == "N") s.multi = multi == "Y";
    else if (!multi.empty()) problems.push_back("MultiChannel=" + multi + ": Y or N");
    const std::string format = value("ChannelFormat");
    if (format == "Frames" || format == "Text") s.format = format == "Text" ? ChannelSettings::Text : ChannelSettings::Frames;
    else if (!format.empty()) problems.push_back("ChannelFormat=" + format + ": Frames or Text");
    const std::string count = value("ChannelCount");
    // IntIn writes s.count only on success, so a refused count leaves the default.
    if (!count.empty() && !IntIn(count, 1, kMaxChannels, s.count)) problems.push_back("ChannelCount=" + count + ": 1 to 8");
    const std::string bits = value("SampleBits");
    if (bits == "8" || bits == "16") s.bits = bits == "16" ? 16 : 8;
    else if (!bits.empty()) problems.push_back("SampleBits=" + bits + ": 8 or 16");
    const std::string points = value("WavePoints");
    if (!points.empty() && !IntIn(points, 100, 100000, s.points))
        problems.push_back("WavePoints=" + points + ": 100 to 100000");
    return s;
}

// The same five keys ReadChannelSettings reads, with values it accepts back.
std::vector<std::pair<std::string, std::string>> ChannelSettingsValues(const ChannelSettings& s) {
    return {{"MultiChannel", s.multi ? "Y" : "N"},
            {"ChannelFormat", s.format == ChannelSettings::Text ? "Text" : "Frames"},
            {"ChannelCount", std::to_string(s.count)},
            {"SampleBits", std::to_string(s.bits)},
            {"WavePoints", std::to_string(s.points)}};
}

// Clamping count to 1..8 and bits to 8 or 16 keeps frameBytes in feed between 1 and 16.
ChannelParser::ChannelParser(const ChannelSettings& s) : s_(s) {
    s_.count = std::clamp(s_.count, 1, kMaxChannels);
    if (s_.bits != 16) s_.bits = 8;
}

// A byte-by-byte state machine. FF starts a header; FF FE 01 in Frames format begins a frame of
// count × bits/8 data bytes; FF F<k> (0F-k) begins information text ended by 00. With two 16-bit
// channels, FF FE 01 12 34 00 05 gives samples 4660 and 5.
void ChannelParser::feed(const char* bytes, size_t n, ChannelSink& sink) {
    const bool text = s_.format == ChannelSettings::Text;
    const size_t frameBytes = static_cast<size_t>(s_.count) * (s_.bits / 8);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        switch (state_) {
            case Data: {
                // A frame has exactly its length: data equal to a header is data.
                const size_t take = std::min(frameBytes - body_.size(), n - i);
                body_.append(bytes + i, take);
                i += take - 1;
                if (body_.size() == frameBytes) {
                    SampleSet set;
                    // Channels past count stay NaN.
                    set.fill(kNoValue);
                    for (int c = 0; c < s_.count; ++c)
                        set[static_cast<size_t>(c)] =
                            s_.bits == 16 ? static_cast<uint8_t>(body_[2 * c]) << 8 | static_cast<uint8_t>(body_[2 * c + 1])
                                          : static_cast<uint8_t>(body_[c]);
                    // The sample set goes out as soon as its last byte arrives, even mid-chunk.
                    sink.samples(set, s_.count);
                    state_ = Scan;
                }
                continue;
            }
            // Text collects until a 00 byte; past kMaxInfo bytes the text is given up and scanning
            // resumes.
            case InfoText:
                if (b == 0) {
                    sink.info(info_, body_);
                    state_ = Scan;
                } else if (body_.size() >= kMaxInfo) {
                    state_ = Scan;  // no end in sight: not an information text
                } else {
                    body_ += static_cast<char>(b);
                }
                continue;
            case Header1:
                // Repeated FF stays in Header1, so FF FF FE 01 still starts a frame.
                if (b == 0xFF) continue;
                if (b == 0xFE) state_ = Header2;
                else if (b >= 0xF0 && b <= 0xFD) info_ = b - 0xF0, state_ = InfoCheck;
                else state_ = Scan;
                if (state_ != Scan) continue;
                // The byte is no header byte, so it drops to the scan handling below and is
                // treated like any other byte.
                break;  // an ordinary byte after all
            case Header2:
                // 01 opens a frame only in Frames format; in Text format it falls back to
                // scanning.
                if (b == 0x01 && !text) {
                    body_.clear();
                    state_ = frameBytes ? Data : Scan;
                    continue;
                }
                // FF restarts a header; anything else returns to scanning.
                state_ = b == 0xFF ? Header1 : Scan;
                if (state_ != Scan) continue;
                break;
            case InfoCheck:
                // The check byte must be 0F minus the window number.
                if (b == 0x0F - info_) {
                    body_.clear();
                    state_ = InfoText;
                    continue;
                }
                state_ = b == 0xFF ? Header1 : Scan;
                if (state_ != Scan) continue;
                break;
            case Scan:
                break;
        }
        // Scan: a header starts with FF (a byte no GBK or UTF-8 text has).
        if (b == 0xFF) {
            state_ = Header1;
            continue;
        }
        if (!text) {
            // Bytes outside frames are not samples: on to the next header.
            const void* next = std::memchr(bytes + i + 1, 0xFF, n - i - 1);
            i = next ? static_cast<size_t>(static_cast<const char*>(next) - bytes) - 1 : n - 1;
            continue;
        }
        // Text lines end at '\n'. An overlong line is only flagged here; lineEnded then discards
        // it whole.
        if (b == '\n') {
            lineEnded(sink);
        } else if (line_.size() < kMaxLine) {
            line_ += static_cast<char>(b);
        } else {
            lineTooLong_ = true;
        }
    }
}

// Takes the line and clears the flag before anything can return, so the next line starts fresh.
void ChannelParser::lineEnded(ChannelSink& sink) {
    std::string line;
    line.swap(line_);
    const bool skip = lineTooLong_;
    lineTooLong_ = false;
    if (skip) return;
    // Strips a trailing CR so CR LF lines read the same as LF lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<double> values;
    std::vector<std::string> labels;
    if (!ParseSampleLine(line, values, labels)) return;
    SampleSet set;
    set.fill(kNoValue);
    std::array<std::string, kMaxChannels> named;
    bool anyLabel = false;
    // Fields past the eighth are dropped.
    const size_t n = std::min<size_t>(values.size(), kMaxChannels);
    for (size_t c = 0; c < n; ++c) {
        set[c] = values[c];
        named[c] = labels[c];
        anyLabel = anyLabel || !labels[c].empty();
    }
    // Labels go to the sink before their samples, and only when the line had at least one label.
    if (anyLabel) sink.labels(named);
    sink.samples(set, static_cast<int>(n));
}

// The ',' appended to the line flushes the last field, and runs of separators give no empty
// fields. "a:1, b: 2" splits into "a:1", "b:" and "2", giving labels a and b with values 1 and 2.
bool ParseSampleLine(const std::string& line, std::vector<double>& values, std::vector<std::string>& labels) {
    values.clear();
    labels.clear();
    std::vector<std::string> fields;
    std::string f;
    for (char c : line + ',') {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!f.empty()) fields.push_back(f);
            f.clear();
        } else {
            f += c;
        }
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string label, number = fields[i];
        // The last colon splits, so "x:y:3" has label "x:y".
        const size_t colon = number.rfind(':');
        if (colon != std::string::npos) {
            label = number.substr(0, colon);
            number = number.substr(colon + 1);
            // "label: value": the value is the next field.
            if (number.empty() && i + 1 < fields.size()) number = fields[++i];
        }
        double v = 0;
        // One bad field refuses the whole line.
        if (!Number(number, v)) return false;
        values.push_back(v);
        labels.push_back(label);
    }
    return !values.empty();
}

// total_ counts every set, even with capacity 0; channels_ keeps the widest set ever added.
void SampleRing::add(const SampleSet& set, int channels) {
    ++total_;
    channels_ = std::max(channels_, channels);
    if (capacity_ == 0) return;
    // Until full, sets are appended in order with head_ at 0.
    if (sets_.size() < capacity_) {
        // Taken once: growing by copying would stall the window on a large
        // ring, and pages not yet written cost no memory.
        if (sets_.capacity() < capacity_) sets_.reserve(capacity_);
        sets_.push_back(set);
        ++size_;
        return;
    }
    // When full, the oldest slot is overwritten and head_ moves on. With capacity 3 after five
    // adds, sets_ holds 4,5,3 with head_ 2, so at(0) is set 3.
    sets_[head_] = set;
    head_ = (head_ + 1) % sets_.size();
}

// Frees the memory but keeps total_, so CSV indexes keep counting from the first set ever
// received.
void SampleRing::clear() {
    sets_.clear();
    sets_.shrink_to_fit();
    head_ = size_ = 0;
    channels_ = 0;
}

// With 8 signed bits, 200 becomes 200 - 256 = -56; with 16, 65535 becomes -1. Values below half
// are unchanged.
double ShownSample(double v, int signedBits) {
    if (signedBits <= 0 || std::isnan(v)) return v;
    const double half = std::ldexp(1.0, signedBits - 1);
    return v >= half ? v - 2 * half : v;
}

// Header: "index", then each label or chN. The first kept set's index is total − size.
std::string SamplesCsv(const SampleRing& ring, const std::array<std::string, kMaxChannels>& labels, int signedBits) {
    const int n = ring.channels();
    std::string out = "index";
    for (int c = 0; c < n; ++c)
        out += "," + CsvField(labels[static_cast<size_t>(c)].empty() ? "ch" + std::to_string(c + 1)
                                                                       : labels[static_cast<size_t>(c)]);
    out += "\r\n";
    const uint64_t first = ring.total() - ring.size();
    // Reserves about eight characters per field.
    out.reserve(out.size() + ring.size() * static_cast<size_t>(8 + 8 * n));
    for (size_t i = 0; i < ring.size(); ++i) {
        out += std::to_string(first + i);
        const SampleSet& s = ring.at(i);
        for (int c = 0; c < n; ++c) out += "," + ValueText(ShownSample(s[static_cast<size_t>(c)], signedBits));
        out += "\r\n";
    }
    return out;
}

// Points for one channel from samples [start, end), clipped to what the ring holds.
std::vector<PlotPoint> DecimatedPoints(const SampleRing& ring, int channel, size_t start, size_t end, int columns,
                                       int signedBits) {
    std::vector<PlotPoint> out;
    end = std::min(end, ring.size());
    if (start >= end || channel < 0 || channel >= kMaxChannels) return out;
    const size_t ch = static_cast<size_t>(channel);
    const size_t n = end - start;
    // A columns value below 1 counts as 1.
    const size_t cols = static_cast<size_t>(std::max(columns, 1));
    const auto value = [&](size_t i) { return ShownSample(ring.at(i)[ch], signedBits); };
    if (n <= cols) {
        out.reserve(n);
        for (size_t i = start; i < end; ++i)
            if (!std::isnan(value(i))) out.push_back({static_cast<double>(i), value(i)});
        return out;
    }
    out.reserve(2 * cols);
    for (size_t j = 0; j < cols; ++j) {
        // Column j covers [start + n·j/cols, start + n·(j+1)/cols); n=10 over 3 columns gives
        // [0,3), [3,6) and [6,10).
        const size_t from = start + n * j / cols, to = start + n * (j + 1) / cols;
        size_t lo = to, hi = to;
        for (size_t i = from; i < to; ++i) {
            const double v = value(i);
            if (std::isnan(v)) continue;
            // lo and hi start at the first non-NaN sample of the column.
            if (lo == to) lo = hi = i;
            if (v < value(lo)) lo = i;
            if (v > value(hi)) hi = i;
        }
        // A column whose samples are all NaN adds no point.
        if (lo == to) continue;
        // The column's lowest and highest, in the order they came: the line
        // through the columns covers every sample's value.
        out.push_back({static_cast<double>(std::min(lo, hi)), value(std::min(lo, hi))});
        if (lo != hi) out.push_back({static_cast<double>(std::max(lo, hi)), value(std::max(lo, hi))});
    }
    return out;
}
