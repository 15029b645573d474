import QtQuick

// A stand-in for the add-key window's controller: fixed key values, and every action it is
// asked for kept in `calls`, for the pictures and the view tests.
QtObject {
    property var key: ({})
    property bool keyWorks: key.keyWorks === true
    property var calls: []

    function record(name, argument) { calls = calls.concat([argument === undefined ? name : name + ":" + argument]) }
    function keyInputChanged(oldText, newText) { record("keyInput", newText) }
    function checkKey() { record("checkKey") }
    function retryKey() { record("retryKey") }
    function chooseModel(model) { record("chooseModel", model) }
    function openLink(url) { record("openLink", url) }
}
