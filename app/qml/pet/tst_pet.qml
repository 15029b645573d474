import QtQuick
import QtTest
import Tarvik

TestCase {
    id: test
    name: "TarvikPetView"
    width: 200
    height: 200
    when: windowShown
    readonly property Item stage: parent

    Component {
        id: petComponent
        TarvikPetView { width: 64; height: 64 }
    }

    function test_speaksForItsMood_data() {
        return [
            { tag: "content", mood: "content", label: "Tarvik is content" },
            { tag: "antsy", mood: "antsy", label: "Tarvik is trying to get your attention" },
            { tag: "playful", mood: "playful", label: "Tarvik is feeling playful" },
        ]
    }

    function test_speaksForItsMood(data) {
        const pet = createTemporaryObject(petComponent, stage, { mood: data.mood })
        compare(pet.Accessible.name, data.label)
    }

    // Colours go through 8-bit channels.
    function near(a, b) {
        return Math.abs(a.r - b.r) < 0.01 && Math.abs(a.g - b.g) < 0.01 && Math.abs(a.b - b.b) < 0.01 && Math.abs(a.a - b.a) < 0.01
    }

    // At 64 points each cell is 4 × 4 and crisp: the content pet's first row is clear, its
    // ear's outline starts at the second row, and a cell's colour fills it to its edge.
    function test_drawsCrispCells() {
        const pet = createTemporaryObject(petComponent, stage, { mood: "content" })
        waitForRendering(pet)
        const picture = grabImage(pet)
        const outline = picture.pixel(16, 4)
        verify(near(outline, Qt.rgba(0.16, 0.12, 0.20, 1)), "outline " + outline)
        verify(near(picture.pixel(19, 7), outline), "the cell is filled to its edge")
        verify(!near(picture.pixel(16, 3), outline), "the first row is clear")
        // A fur cell below the outline: row 2, column 4.
        verify(near(picture.pixel(16, 8), Qt.rgba(0.98, 0.78, 0.42, 1)), "fur " + picture.pixel(16, 8))
    }
}
