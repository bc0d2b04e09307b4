/*
 * Keeps the runtime's window handles and its message queue. Handles map to TWinControl objects in
 * an unlocked table. The queue is guarded by a mutex, so any thread may post messages or methods
 * to it; each post wakes the backend, and DeliverAll drains the queue on the UI thread.
 * SendMessage dispatches at once, PostMessage and Queue defer, and Synchronize blocks its thread
 * until the UI thread has run the method.
 */
#include "ui/Messages.h"

#include "os/SysInfo.h" // declares HWND too: both must agree
#include "ui/Controls.h"

#include "ui/Backend.h"

#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace rt {

namespace {

// A message for a window, or (Wnd 0) a method queued by another thread.
struct QueuedMessage {
    HWND Wnd;
    TMessage Message;
    std::function<void()> Method;
};

struct WindowTable {
    std::unordered_map<HWND, TWinControl*> Windows;
    // Handles count up from 0x100 and are not reused after Release; 0 is never handed out, which
    // leaves it free to mark queued methods.
    HWND Next = 0x100;
};

WindowTable& Table() {
    static WindowTable table;
    return table;
}

struct MessageQueue {
    std::mutex Lock;
    std::deque<QueuedMessage> Messages;
};

MessageQueue& TheQueue() {
    static MessageQueue queue;
    return queue;
}

void Enqueue(QueuedMessage m) {
    MessageQueue& q = TheQueue();
    {
        std::lock_guard lock(q.Lock);
        q.Messages.push_back(std::move(m));
    }
    Backend().WakeUp();
}

} // namespace

TWinControl* FindControl(HWND wnd) {
    auto& w = Table().Windows;
    auto it = w.find(wnd);
    return it == w.end() ? nullptr : it->second;
}

// Searches the windowed descendants of root depth first, using an explicit stack, for the control
// at address. Root itself is never matched, and controls without a window are skipped.
TWinControl* FindChildControl(TWinControl* root, const void* address) {
    if (!root || !address) return nullptr;
    std::vector<TWinControl*> pending{root};
    while (!pending.empty()) {
        TWinControl* parent = pending.back();
        pending.pop_back();
        for (int i = 0; i < parent->ControlCount(); ++i) {
            auto* child = dynamic_cast<TWinControl*>(parent->Controls(i));
            if (!child) continue;
            if (child == address) return child;
            pending.push_back(child);
        }
    }
    return nullptr;
}

bool IsWindow(HWND wnd) {
    return FindControl(wnd) != nullptr;
}

LRESULT SendMessage(HWND wnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    AssertUIThread();
    TWinControl* control = FindControl(wnd);
    if (!control) return 0;
    return control->Perform(msg, wParam, lParam);
}

bool PostMessage(HWND wnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
    // Only the UI thread checks the unlocked table. Another thread's post is queued unchecked, and
    // a window that is gone by then is dropped at delivery. Handle 0 marks queued methods, so
    // nothing can be posted to it.
    if (IsUIThread() && !IsWindow(wnd)) return false;
    if (wnd == 0) return false;
    Enqueue(QueuedMessage{wnd, TMessage{msg, wParam, lParam, 0}, nullptr});
    return true;
}

void Queue(std::function<void()> method) {
    if (!method) return;
    if (IsUIThread()) {
        method();
        return;
    }
    Enqueue(QueuedMessage{0, TMessage{}, std::move(method)});
}

void Synchronize(const std::function<void()>& method) {
    if (!method) return;
    if (IsUIThread()) {
        method();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> result = done->get_future();
    // The reference to method stays valid because result.get() holds this frame until the method
    // has run. An exception is carried back through the promise and rethrown in the calling
    // thread.
    Enqueue(QueuedMessage{0, TMessage{}, [&method, done] {
                              try {
                                  method();
                                  done->set_value();
                              } catch (...) {
                                  done->set_exception(std::current_exception());
                              }
                          }});
    result.get();
}

namespace messagequeue {

int DeliverAll() {
    AssertUIThread();
    int delivered = 0;
    MessageQueue& q = TheQueue();
    // The lock is held only while one message is taken, so handlers may post more, and those are
    // delivered in this same call. The loop ends only when the queue is empty, and the count
    // leaves out messages whose window is gone.
    for (;;) {
        QueuedMessage m;
        {
            std::lock_guard lock(q.Lock);
            if (q.Messages.empty()) break;
            m = std::move(q.Messages.front());
            q.Messages.pop_front();
        }
        if (m.Method) {
            m.Method();
            ++delivered;
            continue;
        }
        TWinControl* control = FindControl(m.Wnd); // looked up again: the window may be gone
        if (!control) continue;
        control->Dispatch(m.Message);
        ++delivered;
    }
    return delivered;
}

bool Empty() {
    MessageQueue& q = TheQueue();
    std::lock_guard lock(q.Lock);
    return q.Messages.empty();
}
size_t Size() {
    MessageQueue& q = TheQueue();
    std::lock_guard lock(q.Lock);
    return q.Messages.size();
}

} // namespace messagequeue

namespace windowtable {

HWND Allocate(TWinControl* control) {
    auto& t = Table();
    HWND h = t.Next++;
    t.Windows[h] = control;
    return h;
}

void Release(HWND wnd) {
    Table().Windows.erase(wnd);
}

} // namespace windowtable

} // namespace rt
