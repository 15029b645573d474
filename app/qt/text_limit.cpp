#include "text_limit.hpp"

#include "foundation/text.hpp"

namespace tarvik {

int TextLimit::count(const QString& text) const {
    const QByteArray utf8 = text.toUtf8();
    return static_cast<int>(text::graphemeCount(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))));
}

QString TextLimit::clip(const QString& text, int limit) const {
    if (text.size() <= limit) return text;  // never more characters than UTF-16 units
    const QByteArray utf8 = text.toUtf8();
    const std::string cut = text::prefixGraphemes(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())),
                                                  static_cast<size_t>(std::max(limit, 0)));
    return QString::fromStdString(cut);
}

}  // namespace tarvik
