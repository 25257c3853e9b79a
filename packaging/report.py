"""How the packing program reports to the packer: a line for each thing
worth saying as it goes, on standard output, beside cpack's own; and, where
packing cannot go on, a stop with a sentence that says what is missing or
what failed, and no traceback."""


# What each line it says begins with: cpack's own mark, beside whose lines
# the packing program's stand; the publishing tool puts its name there.
PREFIX = "-- "


class Stop(Exception):
    """Packing cannot go on; the message says why."""


def say(text):
    print(f"{PREFIX}{text}", flush=True)
