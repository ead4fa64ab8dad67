// Stand-in for the operator's page script. It drives the client through window.external and
// answers the client's window.cppnotify... calls. Everything it receives or does is kept in
// marloPage.record (one line per event); pageRecord() gives it as text, for tests and the
// demo. Written for plain JScript as well as browsers: no DOM is needed.
var marloPage = {
    record: [],
    // What the page answers when the client asks for the exit address; answerExit false
    // leaves the request unanswered.
    exitUrl: "http://localhost:18080/exit",
    answerExit: true,
    userId: "10086",
    line: -1,
    speeding: false
};

function describe(value) {
    return typeof value + ":" + value;
}

function pageLog(text) {
    marloPage.record.push(text);
    // Playing by itself, the page also tells the client what it saw, so the demo can follow.
    if (typeof marloAutoplay !== "undefined") {
        try { window.external.jsnotifydebugoutput("page: " + text); } catch (e) { }
    }
    if (typeof document !== "undefined" && document.getElementById) {
        var list = document.getElementById("record");
        if (list) list.appendChild(document.createTextNode(text + "\n"));
    }
}

function pageRecord() {
    return marloPage.record.join("\n");
}

function pageClearRecord() {
    marloPage.record = [];
}

// One command of window.external; a failure is recorded, never thrown to the caller.
function pageCommand(name, argument, hasArgument) {
    try {
        if (hasArgument) window.external[name](argument);
        else window.external[name]();
        pageLog("called " + name + (hasArgument ? "(" + describe(argument) + ")" : "()"));
        return true;
    } catch (e) {
        pageLog("failed " + name + " " + (e.number !== undefined ? e.number : "") + " " + (e.message || ""));
        return false;
    }
}

// The page's actions, as its buttons would call them.
function pageChangeLine(index) { return pageCommand("jsnotifychangeline", index, true); }
function pageSpeedup() { return pageCommand("jsnotifyspeedup"); }
function pageStopSpeed() { return pageCommand("jsnotifystopspeed"); }
function pageDebugOutput(text) { return pageCommand("jsnotifydebugoutput", text, true); }
function pageCopyQQ(text) { return pageCommand("jsnotifycopyqq", text, true); }
function pageMessageBox(text) { return pageCommand("jsnotifymessagebox", text, true); }
function pagePlayTimeoutSound() { return pageCommand("jsnotifycppplaytimeoutsound"); }
function pageSpeedupVip(userId) { return pageCommand("jsnotifyspeedupvip", userId, true); }
function pageStopSpeedVip() { return pageCommand("jsnotifystopspeedvip"); }
function pageOpenShop(address) { return pageCommand("jsnotifyopenshop", address, true); }
function pageExitUrl(address) { return pageCommand("jsnotifyexiturl", address, true); }
function pageRefresh() { return pageCommand("VARFrameInterval"); }

// The client's calls into the page.
window.cppnotifychangeline = function (index) {
    marloPage.line = index;
    pageLog("cppnotifychangeline(" + describe(index) + ")");
    if (marloPage.autoplayStage === 2 && index === marloPage.autoplayLine) marloPage.autoplayStage = 3;
};
window.cppnotifygetexiturl = function () {
    pageLog("cppnotifygetexiturl()");
    if (marloPage.answerExit) pageExitUrl(marloPage.exitUrl);
};
window.cppnotifymacinfo = function (ip, mac, gatewaymac) {
    pageLog("cppnotifymacinfo(" + describe(ip) + "," + describe(mac) + "," + describe(gatewaymac) + ")");
    marloPage.macInfoCount = (marloPage.macInfoCount || 0) + 1;
    // Lingering, its right ended, or in SDK mode (where nothing tells the page it is
    // accelerated) at the second one (the first comes with the page's load), the page stops
    // at this report: the demo asks the client for it (message 3031).
    if (marloPage.autoplayStage === 5 ||
        (marloPage.autoplayStage === 1 && marloAutoplay.sdk && marloPage.macInfoCount >= 2)) autoplayStop();
};
window.cppnotifymakeqrcodefinish = function (value) {
    pageLog("cppnotifymakeqrcodefinish(" + describe(value) + ")");
};
window.cppnotifyspeedfinish = function () {
    marloPage.speeding = true;
    pageLog("cppnotifyspeedfinish()");
    // Holding, the page stays accelerated until someone else ends it (the benchmarks).
    if (marloPage.autoplayStage === 1 && !marloAutoplay.hold && !marloAutoplay.sdk) {
        marloPage.autoplayStage = 2;
        pageChangeLine(marloPage.autoplayLine);
    } else if (marloPage.autoplayStage === 3) {
        marloPage.autoplayStage = 4;
        // Lingering, the page stays accelerated on the new line until the right ends.
        if (!marloAutoplay.linger) autoplayStop();
    }
};
window.cppnotifyspeedinvalidate = function () {
    marloPage.speeding = false;
    pageLog("cppnotifyspeedinvalidate()");
    // The right ended (a logout): the page stops at the client's next network report, not
    // inside this call, which the plug-in's logout is still waiting on.
    if (marloPage.autoplayStage === 4 && marloAutoplay.linger) marloPage.autoplayStage = 5;
};

function autoplayStop() {
    marloPage.autoplayStage = 6;
    pageStopSpeedVip();
    pageMessageBox("加速已停止");
}

pageLog("loaded");
pageDebugOutput("operator page loaded");

// Autoplay (the demonstration): one acceleration, each step answering the client's last call:
// speed up with the user id; once accelerated, change to line 3 (index 2); once told that
// line and accelerated again, stop and say so in a message box; with hold, only the first
// step; with linger, the page stays accelerated on the new line until the client says the
// acceleration right ended, and stops at the client's next network report after that; with
// sdk (the client in SDK mode), it stops at the second network report. The substitute defines marloAutoplay in front of this script when asked to.
marloPage.autoplayStage = 0;
marloPage.autoplayLine = 2;
if (typeof marloAutoplay !== "undefined") {
    marloPage.autoplayStage = 1;
    pageSpeedupVip(marloAutoplay.userId);
}
