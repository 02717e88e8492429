"""The program on Qt's Wayland platform, driven through the accessibility bus as a screen reader
drives it: the worked example (add, Apply, Continue, Apply, Export), the box that says where
the file was saved, the file's bytes, and Exit. What the program told the compositor is read
from its own protocol log (WAYLAND_DEBUG): a window of xdg-shell, its title, its fixed size,
the application id that names its launcher and icon, the box as a dialog of the window.

Run by tests/wayland_session_test.sh, inside tests/with_weston.sh and tests/atspi_session.sh.
  wayland_session_test.py PROGRAM DESKTOP_FILE
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_client as spi  # noqa: E402
from gi.repository import Atspi, GLib  # noqa: E402

TEMPLATE = "http://photos{*}.example.com/img{*}.jpg"


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def press(root, name):
    """Presses a button as a screen reader does, once it is enabled. Qt clicks it a moment
    later (an animated click), so the caller waits for what the click does."""
    button = spi.find(root, "push button", name)
    spi.wait(lambda: "enabled" in spi.states(button), what=f"{name!r} to be enabled")
    for index in range(Atspi.Action.get_n_actions(button)):
        if Atspi.Action.get_action_name(button, index) == "Press":
            Atspi.Action.do_action(button, index)
            return
    fail(f"{name!r} cannot be pressed")


def type_into(root, name, value):
    field = spi.find(root, "text", name)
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
    view = spi.find(root, "list", name)
    return [view.get_child_at_index(row).get_name() for row in range(view.get_child_count())]


def wait_for_entries(root, name, count):
    def counted():
        shown = unless_gone(lambda: entries(root, name))
        return shown if shown is not None and len(shown) == count else None

    return spi.wait(counted, what=f"{count} entries in the {name} list")


def box_texts(box):
    return [a.get_name() for a in spi.descendants(box) if spi.role(a) == "label" and a.get_name()]


def apply_rule(root, digits, first, stop):
    # The digit count's editor: the pattern follows every edit of it.
    combo = spi.find(root, "combo box")
    editor = next(a for a in spi.descendants(combo) if spi.role(a) == "text")
    Atspi.EditableText.set_text_contents(editor, str(digits))
    pattern = spi.find(root, "text", "Pattern")
    spi.wait(lambda: spi.text(pattern) == "0" * digits, what="the pattern to follow the count")
    type_into(root, "From", str(first))
    type_into(root, "To", str(stop))
    press(root, "Apply the change rule!")


def protocol_requests(log_path):
    """The requests the program sent to the compositor, as (object, request, arguments)."""
    requests = []
    with open(log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            match = re.match(r"\[[ \d.]+\]\s+-> (\w+@\d+)\.(\w+)\((.*)\)$", line.strip())
            if match:
                requests.append(match.groups())
    return requests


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
    program, desktop_file = sys.argv[1], sys.argv[2]
    home = os.environ["HOME"]
    export_path = os.path.join(home, "A.txt")
    log_path = os.path.join(home, "protocol.log")
    environment = dict(os.environ, WAYLAND_DEBUG="client")
    with open(log_path, "w", encoding="utf-8") as log:
        process = subprocess.Popen([program], stderr=log, env=environment)
    try:
        run(process, desktop_file, export_path, log_path)
    except BaseException:
        show_program_messages(log_path)
        raise
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def run(process, desktop_file, export_path, log_path):
    def started():
        if process.poll() is not None:
            fail(f"the program ended with status {process.returncode} before its window showed")
        try:
            return spi.application("pimbrake", timeout=0)
        except TimeoutError:
            return None

    app = spi.wait(started, timeout=20, what="the program on the accessibility bus")
    window = spi.find(app, name="Ostrelle")

    # The worked example of the README, its buttons pressed through the bus.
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

    before = os.path.exists(export_path)
    check(not before, "A.txt was there before the export")
    press(window, "Export")
    box = spi.find(app, role="alert", timeout=20)
    saved = [f"saved in {export_path}\n6 lines were written."]
    texts = spi.wait(lambda: unless_gone(lambda: box_texts(box)), what="the box's text")
    check(texts == saved, f"the box says {texts}")
    with open(export_path, "rb") as exported:
        written = exported.read()
    check(written == "".join(entry + "\r\n" for entry in expected).encode(),
          f"A.txt holds {written!r}")
    press(box, "OK")
    spi.wait(lambda: not spi.find_all(app, role="alert"), what="the box to close")

    # What the compositor was told: one toplevel for the window, of the title, size and
    # application id it has on every desktop; the box a dialog of it (set_parent).
    requests = protocol_requests(log_path)
    titles = {target: arguments for target, request, arguments in requests
              if request == "set_title"}
    main_toplevel = next((target for target, title in titles.items() if title == '"Ostrelle"'),
                         None)
    check(main_toplevel is not None and main_toplevel.startswith("xdg_toplevel@"),
          f"no xdg-shell window titled Ostrelle among {titles}")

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
    try:
        status = process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        fail("Exit did not end the program")
    check(status == 0, f"the program ended with status {status}")
    print("the window works on Qt's Wayland platform")


if __name__ == "__main__":
    main()
