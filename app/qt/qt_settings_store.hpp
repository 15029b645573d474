#pragma once

// The application's settings file (the user defaults) through QSettings: the organisation
// "Tarvik", the application "Tarvik", in the person's configuration folder.

#include <QSettings>

#include <string_view>

#include "analytics/settings_storing.hpp"

namespace tarvik {

class QtSettingsStore final : public SettingsStoring {
public:
    QtSettingsStore();

    std::optional<std::string> data(std::string_view key) const override;
    void setData(std::string_view key, std::string_view data) override;
    void remove(std::string_view key) override;
    // A Boolean value; false when unset or not a Boolean.
    bool boolean(std::string_view key) const;

private:
    mutable QSettings settings_;
};

}  // namespace tarvik
