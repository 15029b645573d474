import QtQuick

// A stand-in for the setup window's controller: fixed values, and every action it is asked for
// kept in `calls`, for the pictures and the view tests.
QtObject {
    property string step: "welcome"
    property var page: ({})
    property int progressCurrent: 1
    property int progressTotal: 6
    property bool canGoBack: progressCurrent > 1
    property bool continueShown: step !== "choose"
    property string continueTitle: step === "welcome" ? "Get Started" : step === "finish" ? "Open Tarvik" : "Continue"
    property bool continueProminent: true
    property int navigationDirection: 1
    property var calls: []

    function record(name, argument) { calls = calls.concat([argument === undefined ? name : name + ":" + argument]) }
    function continueFromCurrentStep() { record("continue") }
    function goBack() { record("back") }
    function skipKey() { record("skipKey") }
    function choose(source) { record("choose", source) }
    function keyInputChanged(oldText, newText) { record("keyInput", newText) }
    function checkKey() { record("checkKey") }
    function retryKey() { record("retryKey") }
    function chooseModel(model) { record("chooseModel", model) }
    function openLink(url) { record("openLink", url) }
    function openCodexInstallPage() { record("openCodexInstallPage") }
    function copySignInCommand() { record("copySignInCommand") }
    function runSignInCommand() { record("runSignInCommand") }
    function openAccessibilitySettings() { record("openAccessibilitySettings") }
    function copyAccessibilityCommand() { record("copyAccessibilityCommand") }
    function blockAll() { record("blockAll") }
    function blockSuggestion(index) { record("blockSuggestion", index) }
    function unblock(index) { record("unblock", index) }
    function refreshRunning() { record("refreshRunning") }
    function blockRunning(index) { record("blockRunning", index) }
    function blockChosenApplication(path) { record("blockChosenApplication", path) }
    function setOpensAtLogin(on) { record("setOpensAtLogin", on) }
    function openSettings() { record("openSettings") }
    function retryFirstLook() { record("retryFirstLook") }
}
