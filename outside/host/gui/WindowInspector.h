#pragma once
// The window inspector of kvx-host --gui: when the environment names a socket (KVX_INSPECT_SOCKET), the
// program answers, on that Unix socket, what its windows show, so that a test can drive the real windows
// with real X input and read back what a person would see. It reads Qt's widgets only, never the forms'
// model, and it changes nothing in them.
//
// Protocol: a client connects, sends one line ("windows"), and reads lines until the program closes the
// connection. Each line is one widget of a visible top-level window, parents before children:
//   path <TAB> class <TAB> x <TAB> y <TAB> width <TAB> height <TAB> flags <TAB> text
// path is the chain of object names from the window down ("frmKtvr08/tsCondition/sp01/BeginEdit"),
// widgets without a name are left out of the path (their named children still appear); a tab of a tab
// bar is "<bar path>#<index>". x and y are screen coordinates of the top-left corner. flags: V visible,
// E enabled, F has the keyboard focus, A the active window, M modal, C checked, D read-only. text is what
// the widget shows: a window's title, an edit's text, a button's or label's caption, a combo box's
// current text, a tab's caption; tabs and line breaks in it are sent as spaces.
//
// The line "grab <file>" instead saves what the screen shows of the active window, its frame and any
// list dropped over it included (the whole screen when no window is active), as a PNG file, and answers
// "saved <file>" or "not saved: ...": a picture of what a person sees.

namespace kvx::host::gui {

// Starts answering on the socket that KVX_INSPECT_SOCKET names; nothing when it is unset or already
// started. Needs the Qt application object.
void StartWindowInspector();

} // namespace kvx::host::gui
