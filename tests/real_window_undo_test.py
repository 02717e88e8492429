"""Undo and Redo with real X keys, as the screen reader hears them: the built program in an X
server and on an accessibility bus of its own, driven with xdotool.

    tests/with_xvfb.sh tests/atspi_session.sh /usr/bin/python3 tests/real_window_undo_test.py PIMBRAKE
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_client as spi  # noqa: E402

DESCRIPTION = "object:property-change:accessible-description"


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def main(program):
    home = tempfile.mkdtemp()
    environment = dict(os.environ, HOME=home, LC_ALL="C.UTF-8", LANGUAGE="")
    environment.pop("QT_QPA_PLATFORM", None)
    started = subprocess.Popen([program], env=environment, stderr=subprocess.DEVNULL)
    try:
        window = subprocess.run(
            ["timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Ostrelle$"],
            check=True, capture_output=True, text=True).stdout.split()[0]
        application = spi.application("pimbrake")
        buffer = spi.find(application, role="list", name="Buffer")
        results = spi.find(application, role="list", name="Results")
        template = spi.find(application, role="text", name="Template")

        # Input reaches the program in the order it is sent: what is waited for is what the
        # program says it did.
        def click(x, y):
            xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")

        controls = [buffer, results] + spi.find_all(application, role="push button")

        def press(keys, heard):
            """Presses keys and waits until the screen reader is told heard, as the description
            of the control with the focus (a list or a button)."""
            with spi.Events(DESCRIPTION) as events:
                xdotool("key", keys)
                events.wait_for(lambda event: event.kind == DESCRIPTION, timeout=30)
                said = lambda: [c.get_description() for c in controls]  # noqa: E731
                try:
                    spi.wait(lambda: heard in said(), timeout=30)
                except Exception:  # noqa: BLE001: says what was said instead
                    fail(f"after {keys}, the descriptions are {said()}, none {heard!r}")

        # The template field, typed into; add, pressed twice.
        click(296, 17)
        xdotool("key", "ctrl+a", "type", "a{*}")
        click(612, 16)
        click(612, 16)
        spi.wait(lambda: buffer.get_description() == "2 templates in the buffer",
                 what="two templates")

        # In the buffer: Ctrl+Z takes the second off, Ctrl+Shift+Z and Ctrl+Y put it back.
        click(300, 100)
        press("ctrl+z", "Add undone. 1 template in the buffer. No results.")
        press("ctrl+shift+z", "Add redone. 2 templates in the buffer. No results.")
        press("ctrl+z", "Add undone. 1 template in the buffer. No results.")
        press("ctrl+y", "Add redone. 2 templates in the buffer. No results.")

        # A text field keeps its own undo: the typing goes, the buffer stays as it was.
        prefix = spi.find(application, role="text", name="Prefix")
        before = (buffer.get_description(), spi.text(template))
        click(128, 265)
        xdotool("type", "typed")
        spi.wait(lambda: spi.text(prefix) == "typed", what="the typed text")
        xdotool("key", "ctrl+z")
        spi.wait(lambda: spi.text(prefix) == "", what="the field's own undo")
        spi.pump(0.3)
        if (buffer.get_description(), spi.text(template)) != before:
            fail(f"Ctrl+Z in the field changed the buffer: {buffer.get_description()!r}")

        # Apply, then Ctrl+Z wherever the focus went (a list or a button): both lists come back.
        # The keys wait until the rule has ended (Continue enabled): the commands are disabled
        # while it runs.
        next_button = spi.find(application, role="push button", name="Continue")
        click(328, 364)
        spi.wait(lambda: results.get_description() == "200 results", what="the results")
        spi.wait(lambda: "enabled" in spi.states(next_button), what="the rule to end")
        press("ctrl+z", "Apply undone. 2 templates in the buffer. No results.")
        spi.wait(lambda: results.get_description() == "No results", what="the results gone")
        # In the results list, as in the buffer.
        click(300, 480)
        press("ctrl+shift+z", "Apply redone. The buffer is empty. 200 results.")

        click(176, 588)  # Exit
        if started.wait(timeout=10) != 0:
            fail("the program did not end well")
    finally:
        if started.poll() is None:
            started.kill()
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
