"""The program on Qt's Wayland platform, in two weston sessions.

Headless (no seat), driven through the accessibility bus as a screen reader drives it: the
worked example (add, Apply, Continue, Apply, Export), the box that says where the file was
saved, the file's bytes, and Exit. What the program told the compositor is read from its own
protocol log (WAYLAND_DEBUG): a window of xdg-shell, its title, its fixed size, the application
id that names its launcher and icon, the box as a dialog of the window.

With a keyboard and a pointer (weston in a window of an Xvfb server, driven with xdotool): the
clipboard both ways (wl-copy, then Paste Templates from the buffer's menu and Ctrl+V; Ctrl+C
and wl-paste), Export to… (Ctrl+Shift+S, a name typed, Enter), Escape during a long export, the
maximise box of the frame Qt draws (the window fills the output and keeps its lists) and its
close box.

Run by tests/wayland_session_test.sh, inside tests/with_weston.sh and tests/atspi_session.sh.
  wayland_session_test.py headless|input PROGRAM DESKTOP_FILE
"""

import os
import re
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no __pycache__ of the client in the checkout
import atspi_client as spi  # noqa: E402
from gi.repository import Atspi, GLib  # noqa: E402

TEMPLATE = "http://photos{*}.example.com/img{*}.jpg"
# The output tests/with_weston.sh gives weston, at the top left of the X server's screen.
OUTPUT_WIDTH, OUTPUT_HEIGHT = 1280, 1024


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def widgets(root):
    """root and the widgets below it, but not the rows of lists, which may be millions."""
    stack = [root]
    while stack:
        accessible = stack.pop()
        yield accessible
        if spi.role(accessible) == "list":
            continue
        for index in reversed(range(accessible.get_child_count())):
            child = accessible.get_child_at_index(index)
            if child is not None:
                stack.append(child)


def find_all(root, role, name=None):
    def matches(accessible):
        return spi.role(accessible) == role and name in (None, accessible.get_name())

    return unless_gone(lambda: [a for a in widgets(root) if matches(a)]) or []


def find(root, role, name=None, timeout=10.0):
    """The one widget of the role and name below root, waited for."""

    def one():
        found = find_all(root, role, name)
        if len(found) > 1:
            fail(f"{len(found)} widgets with role {role!r} and name {name!r}")
        return found[0] if found else None

    return spi.wait(one, timeout, f"a widget with role {role!r} and name {name!r}")


def press(root, name):
    """Presses a button as a screen reader does, once it is enabled. Qt clicks it a moment
    later (an animated click), so the caller waits for what the click does."""
    button = find(root, "push button", name)
    spi.wait(lambda: "enabled" in spi.states(button), what=f"{name!r} to be enabled")
    for index in range(Atspi.Action.get_n_actions(button)):
        if Atspi.Action.get_action_name(button, index) == "Press":
            Atspi.Action.do_action(button, index)
            return
    fail(f"{name!r} cannot be pressed")


def type_into(root, name, value):
    field = find(root, "text", name)
    Atspi.EditableText.set_text_contents(field, value)
    spi.wait(lambda: spi.text(field) == value, what=f"{name!r} to hold {value!r}")


def unless_gone(read):
    """read(), or None where a widget it reads went away meanwhile (a row as its list
    changes, a label as the box is built): something to wait on."""
    try:
        return read()
    except GLib.Error:
        return None


def entries(root, name):
    view = find(root, "list", name)
    return [view.get_child_at_index(row).get_name() for row in range(view.get_child_count())]


def wait_for_entries(root, name, count):
    def counted():
        shown = unless_gone(lambda: entries(root, name))
        return shown if shown is not None and len(shown) == count else None

    return spi.wait(counted, what=f"{count} entries in the {name} list")


def box_texts(box):
    return [a.get_name() for a in widgets(box) if spi.role(a) == "label" and a.get_name()]


def apply_rule(root, digits, first, stop):
    # The digit count's editor: the pattern follows every edit of it.
    combo = find(root, "combo box")
    editor = find(combo, "text")
    Atspi.EditableText.set_text_contents(editor, str(digits))
    pattern = find(root, "text", "Pattern")
    spi.wait(lambda: spi.text(pattern) == "0" * digits, what="the pattern to follow the count")
    type_into(root, "From", str(first))
    type_into(root, "To", str(stop))
    press(root, "Apply the change rule!")


def protocol_messages(log_path, sent):
    """The requests the program sent to the compositor (sent) or the events it received, as
    (object, request or event, arguments), from its protocol log."""
    direction = "-> " if sent else ""
    line_form = re.compile(r"\[[ \d.]+\]\s+" + direction + r"(\w+@\d+)\.(\w+)\((.*)\)$")
    with open(log_path, encoding="utf-8", errors="replace") as log:
        return [match.groups() for line in log if (match := line_form.match(line.strip()))]


def protocol_requests(log_path):
    return protocol_messages(log_path, sent=True)


def protocol_events(log_path):
    return protocol_messages(log_path, sent=False)


def desktop_file_entry(path, key):
    with open(path, encoding="utf-8") as desktop:
        for line in desktop:
            if line.startswith(key + "="):
                return line.split("=", 1)[1].strip()
    fail(f"{path} has no {key}")


def show_program_messages(log_path):
    """The program's last messages, past its protocol log."""
    with open(log_path, encoding="utf-8", errors="replace") as log:
        messages = [line for line in log if not re.match(r"\[[ \d.]+\] ", line)]
    if messages:
        print("the program's last messages:", *messages[-20:], sep="\n", end="", file=sys.stderr)


def main():
    mode, program, desktop_file = sys.argv[1:4]
    home = os.environ["HOME"]
    log_path = os.path.join(home, "protocol.log")
    environment = dict(os.environ, WAYLAND_DEBUG="client")
    with open(log_path, "w", encoding="utf-8") as log:
        process = subprocess.Popen([program], stderr=log, env=environment)
    try:
        app = started(process)
        if mode == "headless":
            headless_session(process, app, desktop_file, home, log_path)
        else:
            input_session(process, app, home, log_path)
    except BaseException:
        show_program_messages(log_path)
        raise
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def started(process):
    def there():
        if process.poll() is not None:
            fail(f"the program ended with status {process.returncode} before its window showed")
        try:
            return spi.application("pimbrake", timeout=0)
        except TimeoutError:
            return None

    return spi.wait(there, timeout=20, what="the program on the accessibility bus")


def ended(process, what):
    try:
        status = process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        fail(f"{what} did not end the program")
    check(status == 0, f"the program ended with status {status} after {what}")


def worked_example(window):
    """Adds the template, applies both rules with Continue between them; the six results."""
    type_into(window, "Template", TEMPLATE)
    press(window, "add")
    check(wait_for_entries(window, "Buffer", 1) == [TEMPLATE], "add did not append the template")
    apply_rule(window, 2, 0, 3)
    wait_for_entries(window, "Results", 3)
    press(window, "Continue")
    wait_for_entries(window, "Buffer", 3)
    apply_rule(window, 3, 1, 3)
    expected = [
        f"http://photos{host:02}.example.com/img{image:03}.jpg"
        for host in range(3)
        for image in range(1, 3)
    ]
    check(wait_for_entries(window, "Results", 6) == expected,
          f"the results are {entries(window, 'Results')}")
    return expected


def saved_box(app, path, lines):
    """The box after an export, once it says where the file went."""
    box = find(app, role="alert", timeout=20)
    texts = spi.wait(lambda: unless_gone(lambda: box_texts(box)), what="the box's text")
    check(texts == [f"saved in {path}\n{lines} lines were written."], f"the box says {texts}")
    return box


def file_bytes(path):
    with open(path, "rb") as written:
        return written.read()


def lines_of(entries_written):
    return "".join(entry + "\r\n" for entry in entries_written).encode()


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True,
                   env=dict(os.environ, DISPLAY=os.environ["WESTON_X_DISPLAY"]))


def click(x, y):
    xdotool("mousemove", str(x), str(y), "click", "1")


def window_frame():
    """The window's frame on the output, (left, top, right), from a screenshot of the X
    server that shows it: the first row with a long stretch off the plain background, once
    the compositor has drawn that background."""
    shot = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True,
                          env=dict(os.environ, DISPLAY=os.environ["WESTON_X_DISPLAY"])).stdout
    fields = struct.unpack(">25I", shot[:100])
    header, height, bits, line = fields[0], fields[5], fields[11], fields[12]
    pixels = header + 12 * fields[19]
    step = bits // 8
    background = bytes.fromhex("604020")  # 0x204060, least significant byte first

    def filled(x, y):
        at = pixels + y * line + x * step
        return shot[at:at + 3] != background

    # (Weston draws its own pointer at the top left until the pointer first moves.)
    if filled(OUTPUT_WIDTH - 1, OUTPUT_HEIGHT - 1):
        return None
    for y in range(min(height, OUTPUT_HEIGHT)):
        x = 0
        while x < OUTPUT_WIDTH:
            if not filled(x, y):
                x += 1
                continue
            left = x
            while x < OUTPUT_WIDTH and filled(x, y):
                x += 1
            if x - left > 600 and x < OUTPUT_WIDTH:
                return left, y, x
    return None


def content_origin(frame, requests, toplevel):
    """Where the window's client area starts on the output: the frame Qt draws around it is
    what the window geometry (the frame) has beyond the client area, equal on the left, the
    right and the bottom."""
    geometry = [arguments for target, name, arguments in requests
                if name == "set_window_geometry"]
    size = [arguments for target, name, arguments in requests
            if target == toplevel and name == "set_min_size"]
    frame_width, frame_height = (int(v) for v in geometry[-1].split(", ")[2:])
    width, height = (int(v) for v in size[-1].split(", "))
    side = (frame_width - width) // 2
    return frame[0] + side, frame[1] + frame_height - height - side


def main_toplevel_of(requests):
    titles = {target: arguments for target, request, arguments in requests
              if request == "set_title"}
    toplevel = next((target for target, title in titles.items() if title == '"Ostrelle"'), None)
    check(toplevel is not None and toplevel.startswith("xdg_toplevel@"),
          f"no xdg-shell window titled Ostrelle among {titles}")
    return toplevel


def active(window):
    """Waits until the window has the keyboard (again: wl-copy and wl-paste take it a moment
    to reach the clipboard)."""
    spi.wait(lambda: "active" in spi.states(window), what="the window to have the keyboard")


def clipboard_text():
    pasted = subprocess.run(["wl-paste", "--no-newline"], capture_output=True, timeout=10)
    return pasted.stdout.decode() if pasted.returncode == 0 else None


def input_session(process, app, home, log_path):
    window = find(app, "filler", "Ostrelle")
    frame = spi.wait(window_frame, what="the window on the output")
    requests = protocol_requests(log_path)
    toplevel = main_toplevel_of(requests)
    left, top = content_origin(frame, requests, toplevel)
    # The pointer enters the output from outside it, as a pointer does.
    def entered():
        xdotool("mousemove", "1350", "1050")
        spi.pump(0.2)
        xdotool("mousemove", str(left + 300), str(top + 300))
        spi.pump(0.3)
        return any(name == "enter" and target.startswith("wl_pointer@")
                   for target, name, _ in protocol_events(log_path))

    spi.wait(entered, what="the pointer to enter the window")

    # The clipboard in: the lines another program copied, pasted into the buffer by the last
    # item of its menu (a popup of the compositor's, opened by a right-click below the rows),
    # then with Ctrl+V.
    subprocess.run(["wl-copy", "line one\nline two\n"], check=True, timeout=10)
    check(entries(window, "Buffer") == [], "the buffer was not empty")
    active(window)
    xdotool("mousemove", str(left + 100), str(top + 150), "click", "3")
    # (Qt's menus are not on the accessibility bus: the compositor's popup tells it is open.)
    spi.wait(lambda: any(target.startswith("xdg_popup@") and name == "configure"
                         for target, name, _ in protocol_events(log_path)),
             timeout=20, what="the menu to open")
    xdotool("key", "Up", "Return")
    check(wait_for_entries(window, "Buffer", 2) == ["line one", "line two"],
          f"Paste Templates pasted {entries(window, 'Buffer')}")
    subprocess.run(["wl-copy", "line three"], check=True, timeout=10)
    active(window)
    click(left + 100, top + 150)
    xdotool("key", "ctrl+v")
    pasted = ["line one", "line two", "line three"]
    check(wait_for_entries(window, "Buffer", 3) == pasted,
          f"Ctrl+V pasted {entries(window, 'Buffer')}")

    # The clipboard out: the first result, selected with a click, copied with Ctrl+C.
    press(window, "Apply the change rule!")
    wait_for_entries(window, "Results", 3)
    subprocess.run(["wl-copy", "before"], check=True, timeout=10)
    check(clipboard_text() == "before", "wl-copy did not set the clipboard")
    active(window)
    click(left + 100, top + 392)
    xdotool("key", "ctrl+c")
    copied = spi.wait(lambda: (text := clipboard_text()) != "before" and text,
                      what="Ctrl+C to set the clipboard")
    check(copied == "line one", f"Ctrl+C copied {copied!r}")

    # Export to…: its shortcut, a name without a suffix, Enter; Enter again closes the box.
    click(left + 100, top + 392)
    xdotool("key", "ctrl+shift+s")
    dialog = find(app, role="dialog", timeout=20)
    spi.wait(lambda: "active" in spi.states(dialog), what="the save dialog to take the keyboard")
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "20", "chosen")
    xdotool("key", "Return")
    chosen = os.path.join(home, "chosen.txt")
    box = saved_box(app, chosen, 3)
    check(file_bytes(chosen) == lines_of(pasted),
          f"Export to… wrote {file_bytes(chosen)!r}")
    spi.wait(lambda: "active" in spi.states(box), what="the box to take the keyboard")
    xdotool("key", "Return")
    spi.wait(lambda: not find_all(app, role="alert"), what="the box to close")

    # Escape during a long export (100,000,000 lines): it is cancelled and writes nothing.
    press(window, "Continue")
    wait_for_entries(window, "Buffer", 3)
    type_into(window, "Template", "http://www.example.com/photos/img{*}.jpg")
    press(window, "add")
    wait_for_entries(window, "Buffer", 4)
    apply_rule(window, 8, 0, 100000000)
    results = find(window, "list", "Results")
    spi.wait(lambda: results.get_child_count() == 100000003, what="the results")
    files_before = sorted(os.listdir(home))
    press(window, "Export")
    find(app, role="progress bar", timeout=20)
    xdotool("key", "Escape")
    spi.wait(lambda: not find_all(app, "progress bar"), timeout=20, what="the export to stop")
    box = find(app, "alert")
    texts = spi.wait(lambda: unless_gone(lambda: box_texts(box)), what="the box's text")
    check(texts == ["The export was cancelled: nothing was saved."], f"the box says {texts}")
    check(sorted(os.listdir(home)) == files_before,
          f"the cancelled export left {sorted(os.listdir(home))}, not {files_before}")
    press(box, "OK")
    spi.wait(lambda: not find_all(app, "alert"), what="the box to close")

    # The maximise box beside the close box: the window fills the output, the program lives on
    # and the lists stay. The same box, now at the output's top right, puts it back, of its one
    # size again.
    surface = next(target for target, name, arguments in protocol_requests(log_path)
                   if name == "get_toplevel" and arguments.endswith(toplevel))

    def told_geometries():
        return [arguments for target, name, arguments in protocol_requests(log_path)
                if target == surface and name == "set_window_geometry"]

    def fixed_size():
        requests = protocol_requests(log_path)
        minimum = [a for t, n, a in requests if t == toplevel and n == "set_min_size"]
        maximum = [a for t, n, a in requests if t == toplevel and n == "set_max_size"]
        return minimum[-1] == maximum[-1]

    normal_geometry = told_geometries()[-1]
    click(frame[2] - 40, frame[1] + 15)
    spi.wait(lambda: process.poll() is not None
             or told_geometries()[-1] == f"0, 0, {OUTPUT_WIDTH}, {OUTPUT_HEIGHT}",
             what="the window to fill the output")
    check(process.poll() is None, f"the maximise box ended the program ({process.returncode})")
    check(results.get_child_count() == 100000003, "the results went away with the maximise box")
    click(OUTPUT_WIDTH - 40, 15)
    spi.wait(lambda: process.poll() is not None
             or (told_geometries()[-1] == normal_geometry and fixed_size()),
             what="the window back at its one size")
    check(process.poll() is None, f"the restore box ended the program ({process.returncode})")
    check(results.get_child_count() == 100000003, "the results went away with the restore box")
    frame = spi.wait(window_frame, what="the window on the output again")

    # The close box of the frame Qt draws ends the program.
    click(frame[2] - 17, frame[1] + 15)
    ended(process, "the close box")
    print("the window takes keys, the pointer and the clipboard on Qt's Wayland platform")


def headless_session(process, app, desktop_file, home, log_path):
    window = find(app, "filler", "Ostrelle")
    export_path = os.path.join(home, "A.txt")
    # The worked example of the README, its buttons pressed through the bus.
    expected = worked_example(window)
    check(not os.path.exists(export_path), "A.txt was there before the export")
    press(window, "Export")
    box = saved_box(app, export_path, 6)
    check(file_bytes(export_path) == lines_of(expected),
          f"A.txt holds {file_bytes(export_path)!r}")
    press(box, "OK")
    spi.wait(lambda: not find_all(app, role="alert"), what="the box to close")

    # What the compositor was told: one toplevel for the window, of the title, size and
    # application id it has on every desktop; the box a dialog of it (set_parent).
    requests = protocol_requests(log_path)
    main_toplevel = main_toplevel_of(requests)

    def of_window(request):
        return [arguments for target, name, arguments in requests
                if target == main_toplevel and name == request]

    desktop_name = os.path.basename(desktop_file).removesuffix(".desktop")
    check(of_window("set_app_id") == [f'"{desktop_name}"'],
          f"the window's application id is {of_window('set_app_id')}, not {desktop_name}")
    check(desktop_file_entry(desktop_file, "Icon") == desktop_name,
          "the launcher's icon is not named as the application id")
    minimum, maximum = of_window("set_min_size"), of_window("set_max_size")
    check(minimum and minimum[-1] == maximum[-1] and maximum[-1] != "0, 0",
          f"the window is not of a fixed size: minimum {minimum}, maximum {maximum}")
    parents = [(target, arguments) for target, name, arguments in requests
               if name == "set_parent" and target != main_toplevel]
    check(any(arguments == main_toplevel for _, arguments in parents),
          f"the box is not a dialog of the window: {parents}")

    press(window, "Exit")
    ended(process, "Exit")
    print("the window works on Qt's Wayland platform")


if __name__ == "__main__":
    main()
