"""What the artifacts say of the project itself, beside what the build
knows (its name, version and summary, in facts.py): who maintains the
packages, and what the program is, in a few lines."""

# The packages' maintainer and packager, and the bills of materials' author,
# where the build names no contact (EIGHT_QUEENS_CONTACT): a placeholder, a
# role with an address, since a .deb must name a maintainer. A release sets
# the contact.
MAINTAINER = "eight-queens maintainers <maintainers@eight-queens.example>"

DESCRIPTION = """\
eight-queens places eight queens on a chessboard so that no queen attacks
another, by depth-first backtracking over the rows. It prints the column of
the queen in each row of the first placement it finds, then waits for a key."""


def maintainer(build):
    """Who maintains the packages of build, as "NAME <ADDRESS>": its contact,
    else the placeholder."""
    return build.contact or MAINTAINER
