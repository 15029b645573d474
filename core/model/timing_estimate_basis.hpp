#pragma once

#include "foundation/json.hpp"

namespace tarvik {

// Where a row's or held candidate's expected duration comes from. Stored by these texts in
// model answers and in the state file alike.
// `explicit_` stands for the case "explicit", a reserved word here.
enum class TimingEstimateBasis {
    explicit_,
    visibleEstimate,
    localHistory,
    modelKnowledge,
    webSearch,
    conservativeFallback,
};

TARVIK_ENUM_NAMES(TimingEstimateBasis,
                  {TimingEstimateBasis::explicit_, "explicit"},
                  {TimingEstimateBasis::visibleEstimate, "visible_estimate"},
                  {TimingEstimateBasis::localHistory, "local_history"},
                  {TimingEstimateBasis::modelKnowledge, "model_knowledge"},
                  {TimingEstimateBasis::webSearch, "web_search"},
                  {TimingEstimateBasis::conservativeFallback, "conservative_fallback"});

}  // namespace tarvik
