"""The text field read through the accessibility bus beside Qt's line edit: the same steps,
given to both with real X keys and through the bus, leave both answering a screen reader alike
(text, caret, selections, the text at, before and after each offset, each character's box and
the character at a point) and announcing the same events.
    field_accessibility_test.py FIELD_BESIDE_LINE_EDIT
Runs under tests/with_xvfb.sh and tests/atspi_session.sh."""

import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ of the client in the checkout
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_client as spi  # noqa: E402

EVENT_KINDS = (
    "object:text-changed",
    "object:text-caret-moved",
    "object:text-selection-changed",
    "object:text-attributes-changed",
    "object:property-change",
    "object:announcement",
    "object:state-changed",
    "object:visible-data-changed",
)
BOUNDARIES = ("char", "word", "word-end", "sentence", "line")

# Surrogate pairs, a skin tone, a flag, a zero-width non-joiner, a combining mark, a mark of
# direction.
EMOJI_AND_JOINERS = "😀{*}😀 👍🏽 🇩🇪 a\u200cb e\u0301t\u200e"
LONG = "".join(f"word{number} " for number in range(20000))

# One row: a name, the text put in through the bus, how the character boxes are compared, then
# steps, each given to both widgets: ("keys", "Home shift+Right") real X keys, ("type", "text")
# real X typing, ("caret", n) and ("select", start, end) through the bus, ("insert", offset,
# "text") and ("delete", start, end) through the bus's editable text.
#
# The line edit gives its boxes from its left edge, as if it had no frame and never scrolled,
# and measures each code unit alone. So the field's boxes are its boxes moved by where its text
# starts: "same" where every character is one unshaped code unit, "placed" (the left edges only)
# elsewhere; "shown" where the text is scrolled: the character at the caret is inside the field.
# Where the boxes are compared, so is the offset each finds under points along its middle.
# "answers": the text alone is compared, not where it is drawn: in a line of both directions
# the field's box of a right-to-left character inside its run starts a few pixels left of where
# the line edit's caret before it stands, which the line edit takes for the box's left edge.
#
# Where the field differs on purpose:
# - Edits made through the bus (insert, delete and the text set there): the line edit sets its
#   whole text anew, so its caret goes to the end, its undo history is lost and it announces the
#   whole text removed and put in; the field makes them as edits of the user's, which can be
#   undone, and announces only what changed. The rows follow them with a step that puts the
#   caret where both have it.
# - Steps marked ANNOUNCED: undo and redo, where the line edit announces only the caret and the
#   field also what was taken out or put back; and a character of two code units deleted, which
#   the line edit announces as two removals of an unpaired half each (a screen reader cannot
#   read them) and the field as one removal of the character. The caret is announced alike.
# - The sentence of a long text: the field looks for it within 4096 characters either side, so
#   a longer one is handed out in part (a part of the line edit's).
# - Where the line edit never answers (see line_edit_hangs), the field answers.
ANNOUNCED = "announced"
# fmt: off
ROWS = [
    ("ascii", "alpha beta  gamma. Second one", "same", [
        ("keys", "Home"), ("keys", "ctrl+Right"), ("keys", "shift+End"), ("caret", 3),
        ("select", 6, 10), ("keys", "BackSpace"), ("insert", 2, "xy"), ("caret", 0),
        ("delete", 0, 3), ("caret", 5), ("type", "q r"), ("keys", "ctrl+a"),
        ("keys", "ctrl+z", ANNOUNCED), ("keys", "ctrl+shift+z", ANNOUNCED),
        ("keys", "End shift+Home Delete"),
    ]),
    ("empty", "", "same", [("keys", "End"), ("type", "a"), ("keys", "BackSpace")]),
    ("latin-1 and cjk", "Größe ÀÉ 漢字テスト", "same", [
        ("keys", "Home"), ("keys", "ctrl+Right ctrl+Right"), ("keys", "shift+Left"),
    ]),
    ("surrogate pairs and joiners", EMOJI_AND_JOINERS, "placed", [
        ("keys", "Home"), ("keys", "Right Right"), ("keys", "shift+Right"), ("caret", 5),
        ("keys", "Delete", ANNOUNCED),
    ]),
    ("hebrew", "שלום עולם", "placed", [("caret", 0), ("caret", 2), ("select", 1, 4)]),
    ("mixed directions", "img_שלום_{*}.jpg", "answers", [("caret", 13), ("select", 2, 7)]),
    ("long at the start", LONG, "placed", [("keys", "Home"), ("keys", "shift+ctrl+Right")]),
    ("long in the middle", LONG, "shown", [("caret", len(LONG) // 2), ("keys", "Right")]),
    ("long at the end", LONG, "shown", [("keys", "End"), ("keys", "BackSpace")]),
]
# fmt: on
BUS_EDITS = ("set", "insert", "delete")


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def line_edit_hangs(text, length, offset, boundary):
    """Where Qt 6.4's line edit never answers the item at an offset (length in UTF-16 code
    units, as offsets are): its search does not end at the end of the text, nor at its start
    when no word starts there. The field answers there as at any other offset."""
    if length == 0:
        return False
    if boundary in ("word", "word-end"):
        return offset == length or (offset == 0 and not text[:1].isalnum())
    return boundary == "sentence" and offset == length


def offsets_to_read(length, caret):
    """Every offset of a short text; of a long one those around its ends and the caret."""
    if length <= 80:
        return list(range(0, length + 1))
    near = set(range(0, 12)) | set(range(length - 12, length + 1))
    near |= set(range(max(0, caret - 12), min(length, caret + 12) + 1))
    return sorted(near)


def read(widget, offsets, text, hangs_skipped):
    """What a screen reader can read of the widget now."""
    length = spi.character_count(widget)
    answers = {
        "text": spi.text(widget),
        "count": length,
        "caret": spi.caret(widget),
        "selections": spi.selections(widget),
        "states": sorted(spi.states(widget) - {"focused"}),
    }
    for offset in offsets:
        answers[f"attributes {offset}"] = tuple(
            spi.Atspi.Text.get_attribute_run(widget, offset, False)[1:]
        )
        for boundary in BOUNDARIES:
            if not (hangs_skipped and line_edit_hangs(text, length, offset, boundary)):
                answers[f"at {offset} {boundary}"] = spi.text_at(widget, offset, boundary)
            answers[f"before {offset} {boundary}"] = spi.text_before(widget, offset, boundary)
            answers[f"after {offset} {boundary}"] = spi.text_after(widget, offset, boundary)
    return answers


def boxes(widget, offsets):
    """Each character's box, relative to the widget's top left corner; None where it has none."""
    wx, wy, _, _ = spi.widget_extents(widget)
    found = {}
    for offset in offsets:
        x, y, width, height = spi.extents(widget, offset)
        found[offset] = (x - wx, y - wy, width, height) if width > 0 or height > 0 else None
    return found


def hit_tests(widget):
    """The offset the widget finds under points along its middle, from its left edge."""
    wx, wy, ww, wh = spi.widget_extents(widget)
    return {x: spi.offset_at_point(widget, wx + x, wy + wh // 2) for x in range(0, ww, 5)}


def focus(widget):
    spi.Atspi.Component.grab_focus(widget)
    spi.wait(lambda: "focused" in spi.states(widget), what="the focus")


def apply(widget, step):
    kind = step[0]
    if kind == "keys":
        xdotool("key", "--delay", "30", *step[1].split())
    elif kind == "type":
        xdotool("type", "--delay", "30", step[1])
    elif kind == "caret":
        spi.set_caret(widget, step[1])
    elif kind == "select":
        spi.set_selection(widget, step[1], step[2])
    elif kind == "insert":
        spi.Atspi.EditableText.insert_text(widget, step[1], step[2], len(step[2]))
    elif kind == "delete":
        spi.Atspi.EditableText.delete_text(widget, step[1], step[2])
    elif kind == "set":
        spi.Atspi.EditableText.set_text_contents(widget, step[1])
    else:
        raise ValueError(step)


def heard(events, widget_name):
    """The events of the widget, with what came with them where that is text or a number."""
    return [
        (event.kind, event.detail1, event.detail2, event.data)
        if isinstance(event.data, (str, int))
        else (event.kind, event.detail1, event.detail2, None)
        for event in events
        if event.source_name == widget_name
    ]


def short(value):
    text = repr(value)
    return text if len(text) <= 120 else text[:117] + "..."


def part_of(item, whole_item):
    """Whether item is a stretch of whole_item, where it stands in it."""
    text, start, end = item
    whole_text, whole_start, whole_end = whole_item
    return (
        whole_start <= start <= end <= whole_end
        and whole_text[start - whole_start : end - whole_start] == text
    )


def without_text_changes(events):
    return [event for event in events if not event[0].startswith("object:text-changed")]


class Seen:
    """What a screen reader heard and can read of one widget after a step."""

    def __init__(self, widget, events, offsets, text, is_line_edit):
        self.events = events
        self.answers = read(widget, offsets, text, is_line_edit)
        self.boxes = boxes(widget, offsets)
        self.hits = hit_tests(widget)
        self.caret = spi.caret(widget)
        self.width = spi.widget_extents(widget)[2]


class Comparison:
    def __init__(self):
        self.failures = []
        self.text_origin = None  # where the line edit's text starts, against its boxes

    def differ(self, what, reference, got):
        self.failures.append(f"  {what}: line edit {short(reference)}, field {short(got)}")

    def compare(self, how, step, text, reference, got):
        self.compare_answers(reference.answers, got.answers, text)
        scrolled = reference.hits[0] != 0
        self.compare_boxes(how, reference.boxes, got, scrolled)
        if how != "answers" and not scrolled:
            for x, offset in reference.hits.items():
                if got.hits[x] != offset:
                    self.differ(f"offset at x {x}", offset, got.hits[x])
        reference_events, got_events = reference.events, got.events
        if step[-1] == ANNOUNCED:
            # The caret is announced alike, and by the field what changed.
            reference_events = without_text_changes(reference_events)
            if got_events == without_text_changes(got_events):
                self.differ("what changed, announced", reference_events, got_events)
            got_events = without_text_changes(got_events)
        if reference_events != got_events:
            self.failures.append(
                f"  events: line edit {reference_events}\n          field     {got_events}"
            )

    def compare_answers(self, reference, got, text):
        for key in sorted(reference):
            if reference[key] == got.get(key):
                continue
            if key.endswith(" sentence") and len(text) > 8192 and (
                part_of(got[key], reference[key]) or got[key][0] == reference[key][0] == ""
            ):
                continue
            self.differ(key, reference[key], got.get(key))

    def compare_boxes(self, how, reference, got, scrolled):
        if how == "answers":
            return
        if how == "shown" or scrolled:
            box = got.boxes.get(got.caret) or got.boxes.get(got.caret - 1)
            if box is None or not 0 <= box[0] < got.width:
                self.differ(f"box at the caret {got.caret}, inside", reference.get(got.caret), box)
            return
        for offset, box in got.boxes.items():
            expected = reference[offset]
            if box is None and expected is not None and expected[0] >= got.width:
                continue  # not shown
            if expected is None or box is None:
                if expected != box:
                    self.differ(f"box {offset}", expected, box)
                continue
            shift = (box[0] - expected[0], box[1] - expected[1])
            if self.text_origin is None:
                self.text_origin = shift
            # Within a pixel: the line edit rounds the caret's place.
            placed = abs(shift[0] - self.text_origin[0]) <= 1 and shift[1] == self.text_origin[1]
            if not placed or (how == "same" and box[2:] != expected[2:]):
                self.differ(f"box {offset}, the text at {self.text_origin}", expected, box)

    def check_where_line_edit_hangs(self, line_edit, field, offsets, text):
        """There the field answers the item at the end of the text with none, as at the end
        of any other kind, and at a start where no word begins with the stretch up to where the
        line edit finds the next item's edge."""
        length = spi.character_count(field)
        for offset in offsets:
            for boundary in BOUNDARIES:
                if not line_edit_hangs(text, length, offset, boundary):
                    continue
                if offset == length:
                    expected = ("", -1, -1)
                else:
                    edge = spi.text_after(line_edit, 0, boundary)[1]
                    expected = (spi.Atspi.Text.get_text(line_edit, 0, edge), 0, edge)
                got = spi.text_at(field, offset, boundary)
                if got != expected:
                    self.differ(f"at {offset} {boundary}, where the line edit hangs", expected, got)


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


def state(widget):
    return spi.text(widget), spi.caret(widget), spi.selections(widget)


def step_both(events, line_edit, field, step):
    """Gives the step to the line edit, then to the field, each read while it has the focus
    (a line edit drops its selection when it loses it)."""
    seen = []
    for widget, name in ((line_edit, "line edit"), (field, "text field")):
        focus(widget)
        events.take(0.15)
        apply(widget, step)
        # Keys reach the program some time after the call that sent them returns: the step is
        # done when its first event came and no other for a while, and the field also when it
        # has the line edit's text, caret and selection (or after a while, for the comparison
        # to tell).
        try:
            events.wait_for(lambda event: event.source_name == name, timeout=1.0)
        except TimeoutError:
            pass  # a step that changes nothing
        if widget is line_edit:
            reference_state = state(line_edit)
        else:
            try:
                spi.wait(lambda: state(field) == reference_state, timeout=3.0)
            except TimeoutError:
                pass
        heard_now = heard(events.take(0.3), name)
        if widget is line_edit:
            text = spi.text(line_edit)
            offsets = offsets_to_read(utf16_length(text), spi.caret(line_edit))
        seen.append(Seen(widget, heard_now, offsets, text, widget is line_edit))
    return seen[0], seen[1], text, offsets


def main(program):
    log = tempfile.TemporaryFile(mode="w+")
    process = subprocess.Popen([program], stderr=log)
    comparison = Comparison()
    report = []
    try:
        application = spi.application(os.path.basename(program))
        # With no window manager the window takes the keyboard only when given it.
        window = subprocess.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Field beside line edit$"],
            check=True,
            capture_output=True,
            text=True,
            timeout=20,
        ).stdout.split()[0]
        xdotool("windowfocus", "--sync", window)
        line_edit = spi.find(application, role="text", name="line edit")
        field = spi.find(application, role="text", name="text field")
        with spi.Events(*EVENT_KINDS) as events:
            for name, text, how, steps in ROWS:
                for step in [("set", text)] + steps:
                    reference, got, now, offsets = step_both(events, line_edit, field, step)
                    if step[0] in BUS_EDITS:
                        if got.answers["text"] != now:
                            comparison.differ("text", now, got.answers["text"])
                    else:
                        comparison.compare(how, step, now, reference, got)
                        comparison.check_where_line_edit_hangs(line_edit, field, offsets, now)
                    if comparison.failures:
                        failures = "\n".join(comparison.failures[:40])
                        report.append(f"{name}, {short(step)}:\n{failures}")
                        comparison.failures.clear()
    finally:
        ended = process.poll()
        process.terminate()
        process.wait()
        if ended is not None:
            log.seek(0)
            print(f"the program ended with {ended}:\n{log.read()[-3000:]}", file=sys.stderr)
    for failure in report:
        print("FAIL:", failure)
    return 1 if report else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
