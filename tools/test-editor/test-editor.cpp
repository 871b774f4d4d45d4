// test-editor FILE
//
// A minimal desktop "application" for tests and the demo. It reads FILE, shows one window
// titled "<file name> - Test Editor" (with _NET_WM_PID, as real applications do, so the window
// list names its process) and ends when the window is closed (WM_DELETE_WINDOW or destroyed),
// on SIGTERM or SIGINT.
//
// Changing the file, as a user would by typing and saving:
//   - SIGUSR1 appends the line "Edited by Test Editor (n)".
//   - A control file "FILE.test-editor" is read and removed every 50 ms once its last line ends
//     with a line feed (write it whole and wait for its removal before the next); each line is a
//     command: "append TEXT" (appends TEXT and a line feed), "title TEXT" (sets the window
//     title), "close" (ends as if the window had been closed).
// With TEST_EDITOR_LOG set, the editor appends "opened PID PATH", "appended PATH" and
// "closed PID PATH" lines there, so a test can wait for them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Editor {
  std::filesystem::path file;
  xcb_connection_t* connection = nullptr;
  xcb_window_t window = 0;
  xcb_atom_t wmProtocols = 0;
  xcb_atom_t wmDelete = 0;
  xcb_atom_t netWmName = 0;
  xcb_atom_t netWmPid = 0;
  xcb_atom_t utf8String = 0;
  int appended = 0;
};

void note(const std::string& line) {
  const char* path = std::getenv("TEST_EDITOR_LOG");
  if (!path || !*path) return;
  std::ofstream out(path, std::ios::app);
  out << line << "\n";
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
  xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return result;
}

void setTitle(Editor& editor, const std::string& title) {
  xcb_change_property(editor.connection, XCB_PROP_MODE_REPLACE, editor.window, editor.netWmName,
                      editor.utf8String, 8, title.size(), title.data());
  xcb_change_property(editor.connection, XCB_PROP_MODE_REPLACE, editor.window, XCB_ATOM_WM_NAME,
                      XCB_ATOM_STRING, 8, title.size(), title.data());
  xcb_flush(editor.connection);
}

bool appendLine(Editor& editor, const std::string& text) {
  std::ofstream out(editor.file, std::ios::app | std::ios::binary);
  out << text << "\n";
  out.close();
  if (!out) {
    std::cerr << "test-editor: cannot append to " << editor.file << "\n";
    return false;
  }
  note("appended " + editor.file.string());
  return true;
}

bool openWindow(Editor& editor) {
  int screenNumber = 0;
  editor.connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(editor.connection)) {
    std::cerr << "test-editor: cannot connect to the X server\n";
    return false;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(editor.connection));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  xcb_screen_t* screen = screens.data;
  editor.window = xcb_generate_id(editor.connection);
  uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(editor.connection, XCB_COPY_FROM_PARENT, editor.window, screen->root, 10, 10,
                    400, 300, 1, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  editor.wmProtocols = atom(editor.connection, "WM_PROTOCOLS");
  editor.wmDelete = atom(editor.connection, "WM_DELETE_WINDOW");
  editor.netWmName = atom(editor.connection, "_NET_WM_NAME");
  editor.netWmPid = atom(editor.connection, "_NET_WM_PID");
  editor.utf8String = atom(editor.connection, "UTF8_STRING");
  xcb_change_property(editor.connection, XCB_PROP_MODE_REPLACE, editor.window, editor.wmProtocols,
                      XCB_ATOM_ATOM, 32, 1, &editor.wmDelete);
  uint32_t pid = static_cast<uint32_t>(getpid());
  xcb_change_property(editor.connection, XCB_PROP_MODE_REPLACE, editor.window, editor.netWmPid,
                      XCB_ATOM_CARDINAL, 32, 1, &pid);
  const char wmClass[] = "test-editor\0Test Editor";
  xcb_change_property(editor.connection, XCB_PROP_MODE_REPLACE, editor.window, XCB_ATOM_WM_CLASS,
                      XCB_ATOM_STRING, 8, sizeof(wmClass), wmClass);
  setTitle(editor, editor.file.filename().string() + " - Test Editor");
  xcb_map_window(editor.connection, editor.window);
  xcb_flush(editor.connection);
  return true;
}

// Runs the commands of the control file; true when one of them asks to close.
bool runControlFile(Editor& editor) {
  std::filesystem::path control = editor.file;
  control += ".test-editor";
  std::ifstream in(control, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  // A file still being written is taken at a later round, once its last line is complete.
  const std::string content = text.str();
  if (content.empty() || content.back() != '\n') return false;
  std::vector<std::string> lines;
  std::istringstream reader(content);
  for (std::string line; std::getline(reader, line);) lines.push_back(line);
  std::error_code ignored;
  std::filesystem::remove(control, ignored);
  bool close = false;
  for (const std::string& line : lines) {
    if (line.rfind("append ", 0) == 0) {
      appendLine(editor, line.substr(7));
    } else if (line.rfind("title ", 0) == 0) {
      setTitle(editor, line.substr(6));
    } else if (line == "close") {
      close = true;
    } else if (!line.empty()) {
      std::cerr << "test-editor: unknown command: " << line << "\n";
    }
  }
  return close;
}

// True when the event ends the editor.
bool handleEvent(Editor& editor, xcb_generic_event_t* event) {
  switch (event->response_type & ~0x80) {
    case XCB_CLIENT_MESSAGE: {
      auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
      return message->type == editor.wmProtocols && message->data.data32[0] == editor.wmDelete;
    }
    case XCB_DESTROY_NOTIFY:
      return reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == editor.window;
    default:
      return false;
  }
}

int signalDescriptor() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGUSR1);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  return signalfd(-1, &signals, SFD_CLOEXEC);
}

// True when the signal ends the editor.
bool handleSignal(Editor& editor, int descriptor) {
  signalfd_siginfo info{};
  if (read(descriptor, &info, sizeof(info)) != sizeof(info)) return false;
  if (info.ssi_signo == SIGUSR1) {
    appendLine(editor, "Edited by Test Editor (" + std::to_string(++editor.appended) + ")");
    return false;
  }
  return true;
}

int run(Editor& editor) {
  int signals = signalDescriptor();
  if (signals < 0 || !openWindow(editor)) return 1;
  note("opened " + std::to_string(getpid()) + " " + editor.file.string());
  pollfd descriptors[] = {{xcb_get_file_descriptor(editor.connection), POLLIN, 0},
                          {signals, POLLIN, 0}};
  bool done = false;
  while (!done) {
    int ready = poll(descriptors, 2, 50);
    if (ready < 0 && errno != EINTR) break;
    while (xcb_generic_event_t* event = xcb_poll_for_event(editor.connection)) {
      done = handleEvent(editor, event) || done;
      std::free(event);
    }
    if (xcb_connection_has_error(editor.connection)) done = true;
    if (descriptors[1].revents & POLLIN) done = handleSignal(editor, signals) || done;
    done = runControlFile(editor) || done;
  }
  note("closed " + std::to_string(getpid()) + " " + editor.file.string());
  xcb_disconnect(editor.connection);
  close(signals);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: test-editor FILE\n";
    return 2;
  }
  Editor editor;
  editor.file = argv[1];
  std::ifstream in(editor.file, std::ios::binary);
  if (!in) {
    std::cerr << "test-editor: cannot open " << editor.file << "\n";
    return 1;
  }
  std::stringstream content;
  content << in.rdbuf();
  return run(editor);
}
