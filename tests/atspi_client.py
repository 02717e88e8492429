"""Reads a program's widgets through the accessibility bus (AT-SPI), as a screen reader does.

Run under tests/atspi_session.sh, with /usr/bin/python3 (the system's, which has the bindings).
As a module:

    import atspi_client as spi
    app = spi.application("tst_field_accessibility")       # waits until the program is there
    field = spi.find(app, role="text", name="Prefix :")    # waits until it is there
    spi.text(field), spi.caret(field), spi.selections(field)
    spi.text_at(field, 3, "word")          # (text, start, end): "char", "word", "word-end",
                                           # "sentence" or "line", as a screen reader asks
    spi.text_before(field, 3, "word"), spi.text_after(field, 3, "word")
    spi.extents(field, 3)                  # (x, y, width, height) on the screen
    with spi.Events("object:text-changed", "object:text-caret-moved") as events:
        ... press keys (xdotool) ...
        events.wait_for(lambda e: e.kind == "object:text-caret-moved")
        events.settle()                    # every event until none came for a moment

From the shell: atspi_client.py tree APPLICATION prints the widgets with role, name and text;
atspi_client.py read APPLICATION ROLE NAME prints the text, the caret and the selections of one.
"""

import sys
import time
from dataclasses import dataclass

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

Atspi.init()

# Where the stretches asked for start: the boundaries of the calls Qt answers (Qt 6.4 does not
# answer the newer call by granularity, GetStringAtOffset).
BOUNDARIES = {
    "char": Atspi.TextBoundaryType.CHAR,
    "word": Atspi.TextBoundaryType.WORD_START,
    "word-end": Atspi.TextBoundaryType.WORD_END,
    "sentence": Atspi.TextBoundaryType.SENTENCE_START,
    "line": Atspi.TextBoundaryType.LINE_START,
}


def pump(seconds=0.0):
    """Lets the bus deliver what it has, for at least the given time."""
    context = GLib.MainContext.default()
    finish = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= finish:
            return
        time.sleep(0.01)


def wait(condition, timeout=10.0, what="the condition"):
    """Waits until condition() gives something true, and returns it."""
    finish = time.monotonic() + timeout
    while True:
        pump()
        value = condition()
        if value:
            return value
        if time.monotonic() >= finish:
            raise TimeoutError(f"waited {timeout} s for {what}")
        time.sleep(0.05)


def applications():
    desktop = Atspi.get_desktop(0)
    found = []
    for index in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(index)
        if child is not None:
            found.append(child)
    return found


def application(name, timeout=10.0):
    """The program whose name (Qt's application name, the program's file name) is name."""

    def named():
        for app in applications():
            try:
                if app.get_name() == name:
                    return app
            except GLib.Error:
                pass  # a program that just ended
        return None

    return wait(named, timeout, f"the program {name!r} on the accessibility bus")


def role(accessible):
    """The role's name as AT-SPI gives it: "text", "push button", "list", "frame", ..."""
    return accessible.get_role_name()


def descendants(root):
    """root and everything below it, depth first."""
    stack = [root]
    while stack:
        accessible = stack.pop()
        yield accessible
        try:
            count = accessible.get_child_count()
        except GLib.Error:
            continue
        for index in reversed(range(count)):
            child = accessible.get_child_at_index(index)
            if child is not None:
                stack.append(child)


def find_all(root, role=None, name=None):
    """Every widget below root with the role and the name given (None matches any)."""
    found = []
    for accessible in descendants(root):
        try:
            if role is not None and accessible.get_role_name() != role:
                continue
            if name is not None and accessible.get_name() != name:
                continue
        except GLib.Error:
            continue
        found.append(accessible)
    return found


def find(root, role=None, name=None, timeout=10.0):
    """The one widget below root with the role and the name given, waited for."""

    def one():
        matches = find_all(root, role, name)
        if len(matches) > 1:
            raise LookupError(f"{len(matches)} widgets with role {role!r} and name {name!r}")
        return matches[0] if matches else None

    return wait(one, timeout, f"a widget with role {role!r} and name {name!r}")


def states(accessible):
    """The names of its states: "focused", "editable", "selectable-text", ..."""
    state_set = accessible.get_state_set()
    return {
        Atspi.StateType(value).value_nick
        for value in range(int(Atspi.StateType.LAST_DEFINED))
        if state_set.contains(Atspi.StateType(value))
    }


def text(accessible):
    return Atspi.Text.get_text(accessible, 0, -1)


def character_count(accessible):
    return Atspi.Text.get_character_count(accessible)


def caret(accessible):
    return Atspi.Text.get_caret_offset(accessible)


def set_caret(accessible, offset):
    return Atspi.Text.set_caret_offset(accessible, offset)


def selections(accessible):
    """The selected stretches, as (start, end) pairs."""
    found = []
    for index in range(Atspi.Text.get_n_selections(accessible)):
        stretch = Atspi.Text.get_selection(accessible, index)
        found.append((stretch.start_offset, stretch.end_offset))
    return found


def set_selection(accessible, start, end):
    return Atspi.Text.set_selection(accessible, 0, start, end)


def _range(text_range):
    return (text_range.content, text_range.start_offset, text_range.end_offset)


def text_at(accessible, offset, boundary="char"):
    """The character, word, sentence or line at offset, as (text, start, end)."""
    return _range(Atspi.Text.get_text_at_offset(accessible, offset, BOUNDARIES[boundary]))


def text_before(accessible, offset, boundary="char"):
    return _range(Atspi.Text.get_text_before_offset(accessible, offset, BOUNDARIES[boundary]))


def text_after(accessible, offset, boundary="char"):
    return _range(Atspi.Text.get_text_after_offset(accessible, offset, BOUNDARIES[boundary]))


def extents(accessible, offset, relative_to="screen"):
    """The box of the character at offset, (x, y, width, height), on the screen or in the
    window."""
    kind = Atspi.CoordType.SCREEN if relative_to == "screen" else Atspi.CoordType.WINDOW
    box = Atspi.Text.get_character_extents(accessible, offset, kind)
    return (box.x, box.y, box.width, box.height)


def offset_at_point(accessible, x, y):
    return Atspi.Text.get_offset_at_point(accessible, x, y, Atspi.CoordType.SCREEN)


def widget_extents(accessible):
    box = Atspi.Component.get_extents(accessible, Atspi.CoordType.SCREEN)
    return (box.x, box.y, box.width, box.height)


@dataclass
class Event:
    """One event as a screen reader receives it: kind is the whole type,
    "object:text-changed:insert"; source the widget's name and role; data what came with it
    (the inserted or removed text, the new value)."""

    kind: str
    source_name: str
    source_role: str
    detail1: int
    detail2: int
    data: object

    def __str__(self):
        return (
            f"{self.kind} [{self.source_role} {self.source_name!r}] "
            f"{self.detail1} {self.detail2} {self.data!r}"
        )


class Events:
    """Collects the events of the kinds given ("object:text-changed",
    "object:text-caret-moved", "object:text-selection-changed", "object:announcement",
    "object:property-change:accessible-description", "focus:", ...) while it is open."""

    def __init__(self, *kinds):
        self.kinds = kinds
        self.received = []
        self._listener = Atspi.EventListener.new(self._receive)

    def __enter__(self):
        for kind in self.kinds:
            self._listener.register(kind)
        pump(0.2)  # the registry passes the registration on to the programs
        return self

    def __exit__(self, *exception):
        for kind in self.kinds:
            self._listener.deregister(kind)
        return False

    def _receive(self, event):
        source = event.source
        try:
            name, source_role = source.get_name(), source.get_role_name()
        except (GLib.Error, AttributeError):
            name, source_role = "", ""
        data = event.any_data
        if isinstance(data, GLib.Variant):
            data = data.unpack()
        self.received.append(
            Event(event.type, name, source_role, event.detail1, event.detail2, data)
        )

    def clear(self):
        pump()
        self.received.clear()

    def wait_for(self, condition, timeout=10.0):
        """Waits for an event for which condition(event) is true, and returns it."""
        seen = 0

        def arrived():
            nonlocal seen
            for event in self.received[seen:]:
                if condition(event):
                    return event
            seen = len(self.received)
            return None

        return wait(arrived, timeout, "an event")

    def settle(self, quiet=0.5, timeout=10.0):
        """Waits until no event came for quiet seconds, and returns all received so far."""
        finish = time.monotonic() + timeout
        count = -1
        while count != len(self.received) and time.monotonic() < finish:
            count = len(self.received)
            pump(quiet)
        return list(self.received)

    def take(self, quiet=0.5):
        """settle(), then empties the list: the events of one step."""
        events = self.settle(quiet)
        self.received.clear()
        return events


def _describe(accessible):
    line = f"{role(accessible)} {accessible.get_name()!r}"
    if "Text" in accessible.get_interfaces():
        line += f" text={text(accessible)!r} caret={caret(accessible)} sel={selections(accessible)}"
    return line


def main(arguments):
    if len(arguments) == 2 and arguments[0] == "tree":
        for accessible in descendants(application(arguments[1])):
            print(_describe(accessible))
        return 0
    if len(arguments) == 4 and arguments[0] == "read":
        print(_describe(find(application(arguments[1]), arguments[2], arguments[3])))
        return 0
    print(__doc__.split("From the shell: ")[1].strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
