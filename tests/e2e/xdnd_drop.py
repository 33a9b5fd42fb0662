#!/usr/bin/python3
"""Drops files on an X window the way a file manager does, through the XDND protocol (version 5):
enter with the text/uri-list type, a position over the window's middle, the drop, the file URIs
handed over when the target asks for the selection, and the target's "finished" awaited.

    xdnd_drop.py WINDOW_ID FILE...      (status 0 once the target has said it finished)
"""
import sys
import time
import urllib.parse

from Xlib import X, Xatom, display, protocol


def uri(path):
    return "file://" + urllib.parse.quote(path)


def main():
    target_id = int(sys.argv[1], 0)
    payload = "".join(uri(p) + "\r\n" for p in sys.argv[2:]).encode()
    d = display.Display()
    atom = lambda name: d.intern_atom(name)
    uri_list, selection = atom("text/uri-list"), atom("XdndSelection")
    screen = d.screen()
    source = screen.root.create_window(0, 0, 1, 1, 0, screen.root_depth, event_mask=X.PropertyChangeMask)
    source.set_selection_owner(selection, X.CurrentTime)
    target = d.create_resource_object("window", target_id)
    geometry = target.get_geometry()
    # The target's middle in screen coordinates, where a pointer would let go of the files.
    origin = screen.root.translate_coords(target, 0, 0)
    x, y = origin.x + geometry.width // 2, origin.y + geometry.height // 2

    def send(kind, data):
        event = protocol.event.ClientMessage(window=target, client_type=atom(kind),
                                             data=(32, (data + [0] * 5)[:5]))
        target.send_event(event)
        d.flush()

    send("XdndEnter", [source.id, 5 << 24, uri_list, 0, 0])
    send("XdndPosition", [source.id, 0, (x << 16) | y, X.CurrentTime, atom("XdndActionCopy")])
    deadline = time.time() + 30
    dropped = False
    while time.time() < deadline:
        if not d.pending_events():
            time.sleep(0.02)
            continue
        event = d.next_event()
        if event.type == X.ClientMessage and event.client_type == atom("XdndStatus"):
            if not event.data[1][1] & 1:
                print("xdnd_drop: the window does not accept the drop", file=sys.stderr)
                return 1
            if not dropped:
                send("XdndDrop", [source.id, 0, X.CurrentTime])
                dropped = True
        elif event.type == X.SelectionRequest:
            requestor = event.requestor
            ok = event.target == uri_list
            if ok:
                requestor.change_property(event.property, uri_list, 8, payload)
            notify = protocol.event.SelectionNotify(time=event.time, requestor=requestor,
                                                    selection=event.selection, target=event.target,
                                                    property=event.property if ok else X.NONE)
            requestor.send_event(notify)
            d.flush()
        elif event.type == X.ClientMessage and event.client_type == atom("XdndFinished"):
            return 0
    print("xdnd_drop: no XdndFinished from the window within 30 s", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
