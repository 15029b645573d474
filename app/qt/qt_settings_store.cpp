#include "qt_settings_store.hpp"

namespace tarvik {

namespace {

QString keyOf(std::string_view key) { return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())); }

}  // namespace

QtSettingsStore::QtSettingsStore() : settings_(QStringLiteral("Tarvik"), QStringLiteral("Tarvik")) {}

std::optional<std::string> QtSettingsStore::data(std::string_view key) const {
    const QVariant value = settings_.value(keyOf(key));
    if (!value.isValid()) return std::nullopt;
    return value.toByteArray().toStdString();
}

void QtSettingsStore::setData(std::string_view key, std::string_view data) {
    settings_.setValue(keyOf(key), QByteArray(data.data(), static_cast<qsizetype>(data.size())));
}

void QtSettingsStore::remove(std::string_view key) { settings_.remove(keyOf(key)); }

bool QtSettingsStore::boolean(std::string_view key) const {
    const QVariant value = settings_.value(keyOf(key));
    return value.isValid() && value.toString().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

}  // namespace tarvik
