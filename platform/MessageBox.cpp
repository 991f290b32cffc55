#include "platform/MessageBox.h"

#include "platform/EventLog.h"
#include "platform/MessageDispatcher.h"

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// Asks the presenter's thread to show a box; the payload is the request.
// The sender of the first waits for the answer, the poster of the second not.
constexpr UINT kShowBoxMessage = 0x8000;
constexpr UINT kPostedBoxMessage = 0x8001;

struct BoxRequest
{
    HWND owner;
    std::string text;
    std::string caption;
    UINT flags;
};

// A posted box waiting behind the one shown: the first text asked for under
// its key, and how many more of the key were folded into it.
struct WaitingBox
{
    BoxRequest first;
    unsigned more = 0;
};

struct State
{
    std::mutex m;
    std::shared_ptr<const MessageBoxPresenter> presenter;
    DWORD presenterThread = 0;
    HWND relay = 0;
    std::vector<MessageBoxEntry> record;
    // Posted boxes are shown one at a time, never one inside another: while
    // one is up, the others wait, one per key, in the order first asked for.
    bool showing = false;
    std::string shownKey;
    std::string shownText;
    unsigned shownRepeats = 0;
    std::map<std::string, WaitingBox> waiting;
    std::deque<std::string> order;
    // A wake-up for the relay is on its way.
    bool wakePosted = false;
    // Boxes the presenter's thread shows for itself, open now.
    int directOpen = 0;
};

State& S()
{
    static State* s = new State;  // boxes may come late in process exit
    return *s;
}

// Boxes of a caption fold into one; a box without one folds with those of
// its source, or else only with the same text, so that unrelated texts stay
// apart.
std::string FoldKey(const std::string& text, const std::string& caption, std::string_view source)
{
    if (!caption.empty())
        return "c:" + caption;
    if (!source.empty())
        return "s:" + std::string(source);
    return "t:" + text;
}

int Headless(const std::string& text, const std::string& caption, UINT flags)
{
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return MessageBoxDefaultButton(flags);
}

void Record(const std::string& text, const std::string& caption, UINT flags, int answer)
{
    std::lock_guard lk(S().m);
    S().record.push_back(MessageBoxEntry{caption, text, flags, answer});
}

// The posts of a box that were not stacked, for whoever looks into the
// event log later.
void ReportRepeats(const std::string& text, const std::string& caption, unsigned repeats)
{
    if (HEVENTSOURCE log = RegisterEventSource("Ostrival")) {
        std::string what = caption.empty() ? text : caption + ": " + text;
        ReportEvent(log, EVENTLOG_WARNING_TYPE, 0, 0,
                    {"Message box asked for " + std::to_string(repeats) + " more time(s) while shown: " + what});
        DeregisterEventSource(log);
    }
}

// Shows the waiting boxes one after the other. Asked again from inside a
// shown box's own loop it returns at once: the box after it opens when it
// has closed, not inside it.
void ShowWaiting(const std::shared_ptr<const MessageBoxPresenter>& p)
{
    {
        std::lock_guard lk(S().m);
        S().wakePosted = false;
        if (S().showing || S().directOpen > 0)
            return;
        S().showing = true;
    }
    // A presenter that throws leaves the boxes after it able to show.
    struct ShowingEnds
    {
        ~ShowingEnds()
        {
            std::lock_guard lk(S().m);
            S().showing = false;
        }
    } ends;
    for (;;) {
        WaitingBox next;
        {
            std::lock_guard lk(S().m);
            // Under the same lock as the posts that look at it: a box
            // posted now is not left waiting without a wake-up.
            if (S().order.empty()) {
                S().showing = false;
                return;
            }
            const std::string key = S().order.front();
            S().order.pop_front();
            auto it = S().waiting.find(key);
            if (it == S().waiting.end())
                continue;
            next = std::move(it->second);
            S().waiting.erase(it);
            S().shownKey = key;
            S().shownText = next.first.text;
            S().shownRepeats = next.more;
        }
        const BoxRequest& req = next.first;
        const int answer =
            p ? (*p)(req.owner, req.text, req.caption, req.flags) : Headless(req.text, req.caption, req.flags);
        unsigned repeats = 0;
        {
            std::lock_guard lk(S().m);
            repeats = S().shownRepeats;
            S().shownKey.clear();
            S().shownText.clear();
            S().shownRepeats = 0;
        }
        Record(req.text, req.caption, req.flags, answer);
        if (repeats)
            ReportRepeats(req.text, req.caption, repeats);
    }
}

// A box the presenter's thread shows for itself. Posted boxes wait for it to
// close rather than open inside it.
int ShowDirect(const MessageBoxPresenter& p, HWND owner, const std::string& text, const std::string& caption,
               UINT flags)
{
    {
        std::lock_guard lk(S().m);
        ++S().directOpen;
    }
    const int answer = p(owner, text, caption, flags);
    HWND wake = 0;
    {
        std::lock_guard lk(S().m);
        State& s = S();
        if (--s.directOpen == 0 && !s.showing && !s.wakePosted && !s.order.empty()) {
            wake = s.relay;
            s.wakePosted = wake != 0;
        }
    }
    if (wake && !PostMessage(wake, kPostedBoxMessage, 0, 0)) {
        std::lock_guard lk(S().m);
        S().wakePosted = false;
    }
    return answer;
}

}  // namespace

int MessageBoxDefaultButton(UINT flags)
{
    const UINT def = flags & MB_DEFMASK;
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return def == MB_DEFBUTTON2 ? IDCANCEL : IDOK;
    case MB_ABORTRETRYIGNORE:
        return def == MB_DEFBUTTON2 ? IDRETRY : def == MB_DEFBUTTON3 ? IDIGNORE : IDABORT;
    case MB_YESNOCANCEL:
        return def == MB_DEFBUTTON2 ? IDNO : def == MB_DEFBUTTON3 ? IDCANCEL : IDYES;
    case MB_YESNO:
        return def == MB_DEFBUTTON2 ? IDNO : IDYES;
    case MB_RETRYCANCEL:
        return def == MB_DEFBUTTON2 ? IDCANCEL : IDRETRY;
    default:
        return IDOK;
    }
}

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags, std::string_view source)
{
    std::shared_ptr<const MessageBoxPresenter> presenter;
    DWORD presenterThread = 0;
    bool boxOpen = false;
    {
        std::lock_guard lk(S().m);
        presenter = S().presenter;
        presenterThread = S().presenterThread;
        boxOpen = S().showing || S().directOpen > 0;
    }
    // A box of a named source (outside input, taken on a timer of this
    // thread) asked for while another box runs its loop waits for it, as a
    // worker's would.
    if (presenter && (presenterThread != GetCurrentThreadId() || (boxOpen && !source.empty()))) {
        PostMessageBox(owner, text, caption, flags, source);
        return MessageBoxDefaultButton(flags);
    }
    const int answer = presenter ? ShowDirect(*presenter, owner, text, caption, flags) : Headless(text, caption, flags);
    Record(text, caption, flags, answer);
    return answer;
}

int WaitingMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags)
{
    std::shared_ptr<const MessageBoxPresenter> presenter;
    DWORD presenterThread = 0;
    HWND relay = 0;
    {
        std::lock_guard lk(S().m);
        presenter = S().presenter;
        presenterThread = S().presenterThread;
        relay = S().relay;
    }
    int answer = 0;
    bool answered = false;
    if (presenter && presenterThread == GetCurrentThreadId()) {
        answer = ShowDirect(*presenter, owner, text, caption, flags);
        answered = true;
    } else if (presenter) {
        bool ok = false;
        answer = static_cast<int>(SendMessage(relay, kShowBoxMessage, 0, 0,
                                              MakePayload<BoxRequest>(BoxRequest{owner, text, caption, flags}), &ok));
        answered = ok;
    }
    // Nobody to ask (or the user interface is gone): the default button.
    if (!answered)
        answer = Headless(text, caption, flags);
    Record(text, caption, flags, answer);
    return answer;
}

void PostMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags,
                    std::string_view source)
{
    HWND relay = 0;
    bool wake = false;
    {
        std::lock_guard lk(S().m);
        State& s = S();
        relay = s.presenter ? s.relay : 0;
        if (relay) {
            const std::string key = FoldKey(text, caption, source);
            auto it = s.waiting.find(key);
            if (it != s.waiting.end()) {
                ++it->second.more;
                return;
            }
            if (s.showing && key == s.shownKey && text == s.shownText) {
                ++s.shownRepeats;
                return;
            }
            s.waiting.emplace(key, WaitingBox{BoxRequest{owner, text, caption, flags}, 0u});
            s.order.push_back(key);
            // While a box is up, the one showing it takes the next when it
            // closes: no wake-up is needed.
            wake = !s.showing && s.directOpen == 0 && !s.wakePosted;
            s.wakePosted = s.wakePosted || wake;
        }
    }
    if (relay && !wake)
        return;
    if (relay && PostMessage(relay, kPostedBoxMessage, 0, 0))
        return;
    if (relay) {
        // The presenter's thread is gone: whatever waits is answered here.
        std::vector<BoxRequest> left;
        {
            std::lock_guard lk(S().m);
            for (const std::string& key : S().order) {
                auto it = S().waiting.find(key);
                if (it != S().waiting.end())
                    left.push_back(it->second.first);
            }
            S().order.clear();
            S().waiting.clear();
            S().wakePosted = false;
        }
        for (const BoxRequest& req : left)
            Record(req.text, req.caption, req.flags, Headless(req.text, req.caption, req.flags));
        return;
    }
    Record(text, caption, flags, Headless(text, caption, flags));
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter)
{
    HWND oldRelay = 0;
    HWND newRelay = 0;
    if (presenter) {
        newRelay = CreateMessageWindow([](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
            if (message != kShowBoxMessage && message != kPostedBoxMessage)
                return 0;
            auto* req = CurrentPayload<BoxRequest>();
            std::shared_ptr<const MessageBoxPresenter> p;
            {
                std::lock_guard lk(S().m);
                p = S().presenter;
            }
            if (message == kPostedBoxMessage) {
                ShowWaiting(p);
                return 0;
            }
            if (!req)
                return 0;
            // A sent box is recorded by its sender, which gets the answer.
            return p ? (*p)(req->owner, req->text, req->caption, req->flags)
                     : Headless(req->text, req->caption, req->flags);
        });
    }
    {
        std::lock_guard lk(S().m);
        oldRelay = S().relay;
        S().relay = newRelay;
        S().presenter = presenter ? std::make_shared<const MessageBoxPresenter>(std::move(presenter)) : nullptr;
        S().presenterThread = S().presenter ? GetCurrentThreadId() : 0;
        // Boxes queued at the old relay go with it.
        S().waiting.clear();
        S().order.clear();
        S().wakePosted = false;
    }
    if (oldRelay)
        DestroyWindow(oldRelay);
}

std::vector<MessageBoxEntry> MessageBoxRecord()
{
    std::lock_guard lk(S().m);
    return S().record;
}

void ClearMessageBoxRecord()
{
    std::lock_guard lk(S().m);
    S().record.clear();
}
