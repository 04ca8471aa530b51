# SPDX-License-Identifier: GPL-3.0-or-later
# Applies one-line mutations to the pure core, one at a time, and records
# which core test fails for each. Run from the project root.
import subprocess, sys
M = [
 ("tx/sendencoder.cpp", "(c >= 'a' && c <= 'f') || isSeparator", "(c >= 'a' && c < 'f') || isSeparator"),
 ("isp/hexload.cpp", "if (offset + 1 > image.length) image.length = offset + 1;", "image.length = offset + 1;"),
 ("settings/inifile.cpp", "else if (c == '\\n') c = '\\x04';", "else if (c == '\\n') c = '\\x03';"),
 ("tx/checkcode.cpp", "            return le(crc, 2);\n        }\n        case CheckXmodemCrc16", "            return std::string{static_cast<char>(crc >> 8), static_cast<char>(crc & 0xFF)};\n        }\n        case CheckXmodemCrc16"),
 ("tx/checkcode.cpp", "if (first >= L) first = L - 1;", "if (first > L) first = L - 1;"),
 ("tx/checkcode.cpp", "(c >> 1) ^ 0xEDB88320u", "(c >> 1) ^ 0xEDB88321u"),
 ("rx/rxconvert.cpp", "\"0123456789ABCDEF\"", "\"0123456789ABCDEE\""),
 ("link/portmap.cpp", "{\"ttyACM\", 65}", "{\"ttyACM\", 64}"),
 ("link/portmap.cpp", "int next = 129;", "int next = 128;"),
 ("help/httpreply.cpp", "if (have < static_cast<unsigned long long>(head.length)) return std::nullopt;", "if (have <= static_cast<unsigned long long>(head.length)) return std::nullopt;"),
 ("base/safefile.cpp", "if (out.size() > cap)", "if (out.size() >= cap)"),
 ("isp/bootproto.cpp", "for (int shift = 24; shift >= 0; shift -= 8) {", "for (int shift = 24; shift > 0; shift -= 8) {"),
 ("app/numtext.cpp", "if (v > 0x80000000LL) return false;", "if (v >= 0x80000000LL) return false;"),
 ("settings/inifile.cpp", "while (q < end && bytes[q] != stop && bytes[q] != '\\r') ++q;", "while (q < end && bytes[q] != stop) ++q;"),
]
results = []
for f, old, new in M:
    src = open(f).read()
    if src.count(old) < 1:
        results.append((f, old, "NOT FOUND")); continue
    open(f, "w").write(src.replace(old, new, 1))
    try:
        b = subprocess.run(["cmake", "--build", "build", "--target", "test_core", "-j2"], capture_output=True, text=True)
        if b.returncode != 0:
            results.append((f, old, "BUILD FAILED " + b.stdout[-300:])); continue
        r = subprocess.run(["build/tests/test_core"], capture_output=True, text=True)
        failed = sorted(set(l.split()[-1] if not l.strip().endswith(')') else l.split()[-3] for l in r.stdout.splitlines() if l.startswith("[  FAILED  ]") and "listed below" not in l and "FAILED TEST" not in l))
        results.append((f, old, "caught by " + ", ".join(failed) if r.returncode != 0 else "SURVIVED"))
    finally:
        open(f, "w").write(src)
for f, old, res in results:
    print(f"{f}: `{old[:70]}` -> {res}")
subprocess.run(["cmake", "--build", "build", "--target", "test_core", "-j2"], capture_output=True)
