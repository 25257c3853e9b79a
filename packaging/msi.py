"""The Windows installer, eight-queens-VERSION-win32.msi: built by wixl from
the template beside this file (windows/eight-queens.wxs.in) and the staged
files, the program signed already; then signed itself, where the releaser
gave a certificate. It installs per machine into Program
Files\\eight-queens, with a Start-menu shortcut and an entry in the list of
installed programs, and a newer version replaces an older one.

Packed twice from one commit, it is identical to the byte. wixl writes a
random package code and the current time into the summary information, and
each file's time into the cabinet, with no option for either: so the files
take the archive time, wixl and msibuild run with the clock frozen at it
(faketime holds the clock still at a time without an @), and msibuild
writes the summary again with a package code derived from the version."""

from __future__ import annotations

import string
import time
import uuid
from pathlib import Path

import authenticode
import names
import notices
import tools
import tree

NAME = "msi"
TEMPLATE = Path(__file__).parent / "windows" / "eight-queens.wxs.in"
# The upgrade code names the product across all its versions, so that a newer
# one replaces an older one: written once, never to change. Each version is a
# product of its own, and each installer a package, with codes derived from
# the version.
UPGRADE_CODE = uuid.UUID("1E107624-8CEC-4052-B737-D58DA56D8E7E")
NOTICES_COMPONENT = """\
          <Component Id="Notices" Guid="*">
            <File Id="Notices" Source="THIRD-PARTY-NOTICES.txt" KeyPath="yes" />
          </Component>
"""
NOTICES_REFERENCE = '      <ComponentRef Id="Notices" />\n'


class WxsTemplate(string.Template):
    delimiter = "@"


def code(kind, version):
    """The product's or the package's code of a version."""
    return str(uuid.uuid5(UPGRADE_CODE, f"{kind} {version}")).upper()


def packers(build):
    why = "Packing the Windows installer"
    return {"wixl": tools.find("wixl", "wixl", why),
            "msibuild": tools.find("msibuild", "msitools", why),
            "faketime": tools.find("faketime", "faketime", why)}


def wxs(build, with_notices):
    return WxsTemplate(TEMPLATE.read_text()).substitute(
        name=build.name, version=build.version, summary=build.summary, vendor=build.vendor,
        product_code=code("product", build.version),
        upgrade_code=str(UPGRADE_CODE).upper(),
        notices_component=NOTICES_COMPONENT if with_notices else "",
        notices_reference=NOTICES_REFERENCE if with_notices else "")


def pack(stage, build, runtimes, work, packers):
    folder = work / "msi"
    files = tree.copy(stage, folder / "files")
    tree.date(files, build.archive_time)
    # wixl takes a File's Source from beside the .wxs or from the folder it
    # runs in, and nowhere else.
    source = tree.write(folder / "eight-queens.wxs", wxs(build, (stage / notices.FILE).exists()))
    installer = work / names.msi(build.version)
    clock = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(build.archive_time))
    frozen = [packers["faketime"], "-f", clock]
    env = dict(build.environment, TZ="UTC")
    tools.run(*frozen, packers["wixl"], "--arch", "x86", "--output", installer, source,
              cwd=files, env=env)
    tools.run(*frozen, packers["msibuild"], installer, "-s", build.summary, build.vendor,
              "Intel;1033", "{%s}" % code("package", build.version), env=env)
    return installer


def sign(installer, keys, build):
    return authenticode.sign(installer, keys, build)
