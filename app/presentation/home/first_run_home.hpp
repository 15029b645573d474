#pragma once

// The first-run guide on the home page: its five steps, drawn from two facts about the person's
// progress, the made-up rows and facts it shows, and the page it lays them out on. Everything is
// computed on every redraw; nothing here is saved.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/tarvik_state.hpp"
#include "model/track.hpp"

namespace tarvik::FirstRunHome {

enum class StepExample { note, row, tracks };

struct Step {
    enum class Progress { done, current, later };

    std::string label;
    std::string hint;
    Progress progress = Progress::later;
    std::optional<StepExample> example{};

    bool operator==(const Step&) const = default;
};

// A made-up row that shows what rows will look like; it cannot be acted on.
struct ExampleRow {
    std::string track;
    TrackColor tint = TrackColor::blue;
    std::string title;
    std::string summary;
    std::string appName;
    std::string bundleIdentifier;
    std::string age;
    bool isOnTodoList = false;

    bool operator==(const ExampleRow&) const = default;
};

// Always five steps: set up, reading, first note, first row, tracks.
std::vector<Step> steps(bool assistantHasWorked, bool noteWritten);

// The line a Recents section shows when it lists nothing; none when its example row shows.
std::optional<std::string> recentsEmptyLine(const TarvikState& state, bool noteWritten);

// "Example note", "Example row", "Example tracks" (drawn upper-cased).
std::string exampleTag(StepExample example);
// What a step's sketch will become, shown while the step is not done.
std::string exampleCaption(StepExample example);

// The track list of the tracks sketch, in order.
struct SketchTrack {
    std::string name;
    TrackColor tint;
};
const std::vector<SketchTrack>& sketchTracks();

struct Fact {
    // An icon name of the symbol table.
    std::string symbol;
    std::string text;
};
// The four facts at the foot of the page, in reading order.
const std::vector<Fact>& facts();

// The example rows of the To-do and Recents columns.
// A page seen in the browser and a promise made in a mail program, under Debian's application ids;
// the window may put the desktop's own browser and mail program in their place.
ExampleRow todoExample();
ExampleRow recentsExample();

// What the first-run home page shows for the published state.
struct Page {
    std::vector<Step> steps;
    std::string line;
    std::string todoSectionTitle;
    // Both example rows show; otherwise the To-do column shows `todoEmptyLine`.
    bool showsExamples = false;
    std::string todoEmptyLine;
    std::optional<std::string> recentsLine;
    // "Hide examples" or "Show examples".
    std::string linkTitle;
};
Page page(const TarvikState& state, bool noteWritten);

// The preference after the page's link was pressed with the examples flag as it was shown:
// hiding stores true, showing clears it to absent (never false).
void toggleExamples(TarvikPreferences& preferences, bool examplesWereShown);

}  // namespace tarvik::FirstRunHome
