# A plain pyatspi walk of a process's first window, the yardstick of the accessibility benchmark:
# breadth first, every element's role, name, description and text, at most LIMIT elements.
# Prints the wall seconds of the walk and the elements visited.
#
# Usage: python3 pyatspi_walk.py PID LIMIT

import collections
import sys
import time

import pyatspi


def main():
    process, limit = int(sys.argv[1]), int(sys.argv[2])
    desktop = pyatspi.Registry.getDesktop(0)
    application = next(app for app in desktop if app is not None and app.get_process_id() == process)
    start = time.monotonic()
    queue = collections.deque([application[0]])
    visited = 0
    while queue and visited < limit:
        element = queue.popleft()
        visited += 1
        element.getRole()
        element.name
        element.description
        try:
            element.queryText().getText(0, -1)
        except NotImplementedError:
            pass
        queue.extend(child for child in element if child is not None)
    print(f"{time.monotonic() - start:.4f} {visited}", flush=True)


if __name__ == "__main__":
    main()
