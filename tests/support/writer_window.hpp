#pragma once

// LibreOffice Writer on a test desktop, holding a long document: the office window a person keeps
// open all day, for the desktop tests and benchmarks. Writer is started as its own program
// (soffice.bin, not the launcher script), so the process started is the one on the accessibility
// bus, with a profile of its own in the desktop's folder.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/test_desktop.hpp"

namespace tarvik::testing {

inline constexpr const char* writerProgram = "/usr/lib/libreoffice/program/soffice.bin";
// The document's heading and its first paragraph, which the cursor starts in front of.
inline constexpr const char* writerHeading = "Fifty page report";
inline constexpr const char* writerKnownText = "The first paragraph names the Lynx milestone";
// About fifty pages.
inline constexpr int fiftyPages = 1300;

inline bool writerInstalled() { return ::access(writerProgram, X_OK) == 0; }

// A flat OpenDocument text: the heading, the known paragraph, then `paragraphs` paragraphs of 24
// words each.
inline void writeLongDocument(const std::filesystem::path& file, int paragraphs) {
    std::ofstream out(file);
    out << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.3"
 office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>
<text:h text:outline-level="1">)"
        << writerHeading << "</text:h>\n<text:p>" << writerKnownText << ".</text:p>\n";
    for (int number = 1; number <= paragraphs; ++number) {
        out << "<text:p>Paragraph " << number
            << " of the long report tells how the quarterly plan moved on, which owner took the next step, and "
               "when the review ends.</text:p>\n";
    }
    out << "</office:text></office:body></office:document>\n";
}

// Starts Writer on `document`. A first start with a new profile makes the profile and ends,
// asking to be started again (its launcher script does that), so it is started once more. None
// when Writer does not show the document's window and join the accessibility bus in time.
inline std::optional<TestDesktop::Program> launchWriter(TestDesktop& desktop, const std::filesystem::path& document) {
    const std::string profile = "-env:UserInstallation=file://" + (desktop.folder() / "office-profile").string();
    const std::vector<std::string> command{writerProgram, "--norestore", "--nologo", profile, document.string()};
    if (!std::filesystem::exists(desktop.folder() / "office-profile")) {
        const TestDesktop::Program first = desktop.launch(command);
        if (!desktop.waitForExit(first, 60)) desktop.kill(first);
    }
    TestDesktop::Program started = desktop.launch(command);
    if (!desktop.waitForWindow(document.filename().string() + " - LibreOffice Writer") ||
        !desktop.waitForAccessibleApplication(started.processIdentifier)) {
        desktop.kill(started);
        return std::nullopt;
    }
    // Writer lays its pages out for a while after its window shows. The paragraphs' accessible
    // elements it makes in that time may keep an empty text for good: Writer keeps a paragraph's
    // text as it was when first asked for, mends it only when the paragraph changes or the caret
    // enters it, and announces nothing when the paragraph is laid out (seen with Writer 7.4 on a
    // loaded machine, also when nothing read the window before). A read walking the window again
    // finds the same. It is left to finish, until it has spent nothing for a second.
    const auto spent = [&] {
        std::ifstream stat("/proc/" + std::to_string(started.processIdentifier) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        long long ticks = 0;
        for (int index = 3; index <= 15 && fields >> field; ++index) {
            if (index >= 14) ticks += std::stoll(field);
        }
        return ticks;
    };
    long long before = spent();
    for (int second = 0; second < 60; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long long now = spent();
        if (now == before) break;
        before = now;
    }
    return started;
}

}  // namespace tarvik::testing
