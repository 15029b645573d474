#include "vector_path.hpp"

#include <QtQuick/private/qquicksvgparser_p.h>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

namespace tarvik {
namespace {

using Element = std::tuple<int, qreal, qreal>;

// Exactly, not within QPainterPath's fuzzy equality: the picture must match Qt Quick's shapes.
std::vector<Element> elementsOf(const QPainterPath& path) {
    std::vector<Element> elements;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        elements.emplace_back(element.type, element.x, element.y);
    }
    return elements;
}

TEST(VectorPath, ReadsSvgPathDataAsQtQuicksShapesDo) {
    struct Case {
        const char* name;
        const char* data;
        std::function<void(QPainterPath&)> expected;
    };
    const Case cases[] = {
        {"lines", "M 1 2 L 3 4 L 5.5 6",
         [](QPainterPath& path) {
             path.moveTo(1, 2);
             path.lineTo(3, 4);
             path.lineTo(5.5, 6);
         }},
        {"pairs after a move are lines", "M 1 2 3 4",
         [](QPainterPath& path) {
             path.moveTo(1, 2);
             path.lineTo(3, 4);
         }},
        {"a second move starts a second subpath", "M 0 0 L 1 0 M 2 2 L 3 3",
         [](QPainterPath& path) {
             path.moveTo(0, 0);
             path.lineTo(1, 0);
             path.moveTo(2, 2);
             path.lineTo(3, 3);
         }},
        {"an arc from the current point, closed", "M 2 0.5 A 1.5 1.5 0 0 1 3.5 2 L 3.5 4 Z",
         [](QPainterPath& path) {
             path.moveTo(2, 0.5);
             QQuickSvgParser::pathArc(path, 1.5, 1.5, 0, 0, 1, 3.5, 2, 2, 0.5);
             path.lineTo(3.5, 4);
             path.closeSubpath();
         }},
        {"commas, signs and exponents", "M1,2L3e-1,-4.5",
         [](QPainterPath& path) {
             path.moveTo(1, 2);
             path.lineTo(0.3, -4.5);
         }},
        {"what follows an unknown command is left out", "M 0 0 L 1 1 C 1 2 3 4 5 6 L 9 9",
         [](QPainterPath& path) {
             path.moveTo(0, 0);
             path.lineTo(1, 1);
         }},
        {"nothing", "", [](QPainterPath&) {}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        QPainterPath expected;
        item.expected(expected);
        EXPECT_EQ(elementsOf(VectorPath::parseSvgPath(QString::fromLatin1(item.data))), elementsOf(expected));
    }
}

}  // namespace
}  // namespace tarvik
