#include "presentation/home/first_run_home.hpp"

#include "model/first_run_guide.hpp"

namespace tarvik::FirstRunHome {

std::vector<Step> steps(bool assistantHasWorked, bool noteWritten) {
    using P = Step::Progress;
    return {
        {"Set up", "Done", P::done, std::nullopt},
        {"Reading", assistantHasWorked ? "Started" : "Starting", assistantHasWorked ? P::done : P::current, std::nullopt},
        {"First note", noteWritten ? "Written" : "In about 10 min",
         noteWritten ? P::done : (assistantHasWorked ? P::current : P::later), StepExample::note},
        {"First row", "Usually within an hour", assistantHasWorked && noteWritten ? P::current : P::later, StepExample::row},
        {"Tracks", "After a few days", P::later, StepExample::tracks},
    };
}

std::optional<std::string> recentsEmptyLine(const TarvikState& state, bool noteWritten) {
    const bool hasRows = !state.pendingThreads.empty();
    if (!FirstRunGuide::showsGuide(state.preferences, hasRows)) return "Nothing from the last three days.";
    if (FirstRunGuide::showsExampleRows(state.preferences, hasRows)) return std::nullopt;
    return noteWritten ? "Still reading. Nothing to list yet." : "Nothing yet. Rows come as your work takes shape.";
}

std::string exampleTag(StepExample example) {
    switch (example) {
    case StepExample::note: return "Example note";
    case StepExample::row: return "Example row";
    case StepExample::tracks: return "Example tracks";
    }
    return {};
}

std::string exampleCaption(StepExample example) {
    switch (example) {
    case StepExample::note: return "Your day, in short notes";
    case StepExample::row: return "Promises you'd forget";
    case StepExample::tracks: return "Each project, one place";
    }
    return {};
}

const std::vector<SketchTrack>& sketchTracks() {
    static const std::vector<SketchTrack> tracks{
        {"Ship the app", TrackColor::purple},
        {"Renew passport", TrackColor::blue},
        {"Quarterly taxes", TrackColor::green},
    };
    return tracks;
}

const std::vector<Fact>& facts() {
    static const std::vector<Fact> all{
        {"doc.text", "Tarvik reads the text on your screen as you work, and lists what you left unfinished."},
        {"checkmark.circle", "When you finish something, Tarvik sees it and closes the row by itself."},
        {"bubble.left", "Ask Tarvik in chat about anything you worked on."},
        {"lock", "It reads only text, never screenshots. It skips passwords and recognized private windows."},
    };
    return all;
}

ExampleRow todoExample() {
    return {"Renew passport", TrackColor::blue, "Book a passport renewal appointment", "New slots open each morning.",
            "Firefox", "firefox-esr", "1h", true};
}

ExampleRow recentsExample() {
    return {"Quarterly taxes", TrackColor::green, "Send the August invoices to Brenna",
            "You said you would send them by Friday.", "Thunderbird", "thunderbird", "8m", false};
}

Page page(const TarvikState& state, bool noteWritten) {
    Page result;
    result.steps = steps(state.preferences.assistantHasWorked, noteWritten);
    result.line = "Nothing to do. Keep working, and rows come here.";
    result.todoSectionTitle = "To-do list · " + std::to_string(state.todoEntries.size());
    result.showsExamples = FirstRunGuide::showsExampleRows(state.preferences, !state.pendingThreads.empty());
    result.todoEmptyLine = "Nothing on your list. Click a row's list icon or drag it here.";
    result.recentsLine = recentsEmptyLine(state, noteWritten);
    result.linkTitle = result.showsExamples ? "Hide examples" : "Show examples";
    return result;
}

void toggleExamples(TarvikPreferences& preferences, bool examplesWereShown) {
    if (examplesWereShown)
        preferences.firstRunExampleRowsHidden = true;
    else
        preferences.firstRunExampleRowsHidden.reset();
}

}  // namespace tarvik::FirstRunHome
