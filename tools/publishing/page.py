"""The release pages: each version's own, OUT/VERSION/index.html, written
once with the version, and OUT/index.html, the newest version's page with
every version listed, newest first, which each publish writes anew. Static
HTML from page.html.in, with the style page.css and the script page.js,
which the page's policy lets in by their hashes and nothing else; without
scripts, each command is plain text to select, with them it has a button
that copies it. Every link is to a file of OUT, but the project's home
page, where the release names one."""

from __future__ import annotations

import base64
import hashlib
import html
import io
import json
import re
import string
import tarfile
import time
import urllib.parse
from pathlib import Path

from debian.changelog import Changelog, ChangelogParseError

import names
import targets
from apt_repository import APT_KEYRING
from dnf_repositories import METADATA_EXPIRE
from folder import by_age
from project import MAINTAINER
from signatures import KEYRING
from tree import sha256

HERE = Path(__file__).parent
TEMPLATE, STYLE, SCRIPT = (HERE / name for name in ("page.html.in", "page.css", "page.js"))
SOURCE = HERE.parent.parent
# The machines beside the Linux ones, as the README's install table names them.
DESCRIPTIONS = {
    names.WINDOWS: "Windows, 32- or 64-bit",
    names.BROWSER: "any browser (a Mac, a Chromebook, a tablet or phone, a locked-down PC); a "
                   "WASI runtime (tested under Node.js)",
}
# A queen, as the page's icon: inline, so that a browser asks for no file.
ICON = ("data:image/svg+xml," + urllib.parse.quote(
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><text y="14" font-size="14">'
    '\u265b</text></svg>'))


class Template(string.Template):
    delimiter = "@"  # the page's own text holds $


def href(path):
    """A path as a link: each part percent-encoded, + as %2B, which some
    servers read as a space."""
    return html.escape(urllib.parse.quote(path, safe="/"))


def grouped(fingerprint):
    """A fingerprint as gpg --fingerprint prints it: groups of four, the two
    halves of a 40-digit one apart by two spaces."""
    groups = [fingerprint[i:i + 4] for i in range(0, len(fingerprint), 4)]
    half = len(groups) // 2 if len(groups) == 10 else len(groups)
    return "  ".join(" ".join(part) for part in (groups[:half], groups[half:]) if part)


def fingerprint_html(fingerprint):
    """The fingerprint, grouped, its halves apart where the page is narrow."""
    return "\u00a0 ".join(f"<span>{html.escape(half)}</span>"
                          for half in grouped(fingerprint).split("  "))


def size_text(size):
    return f"{size:,} bytes" if size < 10_000 else f"{size / 1e6:.2f} MB ({size:,} bytes)"


def descriptions():
    rows = targets.read(SOURCE)
    return {**{row.debian: row.description for row in rows}, **DESCRIPTIONS}


def uses(artifact):
    """What system a file suits, and the commands that install or run it."""
    name = artifact.name
    if artifact.kind == "deb":
        return "Debian, Ubuntu, Raspberry Pi OS", [f"sudo apt install ./{name}"]
    if artifact.kind == "rpm":
        return "Fedora, openSUSE, RHEL", [f"sudo dnf install ./{name}"]
    if artifact.kind == "msi":
        return "Windows: the installer", [f"msiexec /i {name}"]
    if artifact.kind == "zip":
        return ("Windows, without installing: unpack it anywhere and run eight-queens.exe "
                "from it", [])
    folder = name[:-len(".tar.gz")]
    if artifact.machine == names.BROWSER:
        return ("a browser (open eight-queens.html from it) or a WASI runtime "
                "(eight-queens.wasm)", [f"tar -xzf {name}"])
    return "any Linux, unpacked anywhere", [f"tar -xzf {name}", f"{folder}/bin/eight-queens"]


# A list of files, drawn without markers, which WebKit would then no longer
# call a list: its role says so.
FILES = '<ul class="files" role="list">'


def commands(lines):
    return "".join(f'<pre class="command" tabindex="0"><code>{html.escape(line)}</code></pre>'
                   for line in lines)


def file_item(folder, name, base, artifact=None, note=""):
    """One file of the page's lists: its link, size and SHA-256, what it
    suits and how to install it, and the links to its checksum and bill of
    materials where it has them."""
    path = folder / name
    beside = [f'<a href="{href(base + name)}.{kind}">{label}</a>'
              for kind, label in (("sha256", "checksum"), ("cdx.json", "bill of materials"))
              if path.with_name(f"{path.name}.{kind}").exists()]
    suits, lines = uses(artifact) if artifact else ("", [])
    parts = [f'<a class="file" href="{href(base + name)}">{html.escape(Path(name).name)}</a>']
    if suits:
        parts.append(f'<span class="suits">For {html.escape(suits)}</span>')
    if note:
        parts.append(f'<span class="note">{html.escape(note)}</span>')
    parts.append(f'<span class="size">{size_text(path.stat().st_size)}'
                 f'{" · " + " · ".join(beside) if beside else ""}</span>')
    parts.append(f'<span class="sum">SHA-256 <code>{sha256(path)}</code></span>')
    return f"<li>{''.join(parts)}{commands(lines)}</li>"


ARMEL_NOTE = ("<p>On a Raspberry Pi Zero or Pi 1, Raspberry Pi OS names its 32-bit system "
              "<code>armhf</code>, but the processor runs only the armel program: install it "
              "with <code>sudo dpkg --add-architecture armel</code> and then <code>sudo dpkg -i "
              "@deb</code>, or unpack the <code>.tar.gz</code>.</p>")


def downloads(folder, version, record, base):
    """The downloads, a list for each machine, in the README's order."""
    known = descriptions()
    artifacts = [artifact for artifact in names.release(version, targets.read(SOURCE))
                 if (folder / artifact.name).exists()]
    sections = []
    for machine in record["machines"]:
        items = []
        for artifact in (a for a in artifacts if a.machine == machine):
            note = ""
            if artifact.name in record["timestamped"]:
                note = ("Authenticode-signed, with an RFC 3161 timestamp"
                        if record["timestamped"][artifact.name]
                        else "Authenticode-signed, with no timestamp")
            items.append(file_item(folder, artifact.name, base, artifact, note))
        extra = ""
        if machine == "armel":
            extra = "\n" + ARMEL_NOTE.replace("@deb", html.escape(names.deb(version, machine)))
        sections.append(f'<h3 id="machine-{machine}">{html.escape(known[machine])}</h3>{extra}\n'
                        f'{FILES}\n' + "\n".join(items) + "\n</ul>")
    return "\n".join(sections)


def machine_list(record):
    known = descriptions()
    return "<ul class=\"machines\">\n" + "\n".join(
        f'<li><a href="#machine-{machine}">{html.escape(known[machine])}</a></li>'
        for machine in record["machines"]) + "\n</ul>"


def notes(folder, version):
    """The release notes: the changelog entry of the version, as the source
    archive of the release holds it."""
    archive = folder / "sources" / names.source_archive(version)
    member = f"{names.source_folder(version)}/packaging/changelog"
    try:
        with tarfile.open(archive) as contents:
            text = contents.extractfile(member).read().decode()
        entry = next(entry for entry in Changelog(io.StringIO(text), strict=True)
                     if str(entry.version) == version)
    except (OSError, KeyError, StopIteration, tarfile.TarError, ChangelogParseError):
        return "<p>The changelog holds no entry for this version.</p>"
    items, current = [], None
    for line in entry.changes():
        if line.startswith("  * "):
            current = [line[4:].strip()]
            items.append(current)
        elif line.startswith("    ") and current is not None:
            current.append(line.strip())
    return "<ul>\n" + "\n".join(f"<li>{html.escape(' '.join(item))}</li>" for item in items) \
        + "\n</ul>"


def sources(folder, version, base):
    archive = f"sources/{names.source_archive(version)}"
    glibc = [path.relative_to(folder).as_posix() for path in sorted((folder / "sources").glob("*"))
             if path.name.startswith("glibc") and not path.name.endswith(".sha256")]
    signature = (folder / f"{archive}.asc").exists()
    text = [f"<p><a href=\"{href(base + archive)}\">{html.escape(Path(archive).name)}</a> is the "
            f"project's source at this release's commit, from which every file above is built"
            + (f" (its signature by the release key: <a href=\"{href(base + archive)}.asc\">"
               f"{html.escape(Path(archive).name)}.asc</a>)" if signature else "") + ". "
            f"It holds the <a href=\"{href(base + 'README.md')}\">README</a>, which says how to "
            f"build, test and run the program, and the <a href=\"{href(base + 'LICENSE')}\">"
            f"licence</a>, MIT.</p>"]
    if glibc:
        text.append("<p>The Linux programs are linked statically with the GNU C Library, whose "
                    "licence, the LGPL, asks that its source be offered from the same place as "
                    "the programs: these are Debian's source packages of each version they "
                    "carry, as their copyright files name them.</p>")
        items = "\n".join(file_item(folder, name, base) for name in glibc)
        text.append(f"{FILES}\n{items}\n</ul>")
    return "\n".join(text)


def releases(index_versions, newest):
    """Every version, newest first, each linking to its own page."""
    items = []
    for version in by_age(index_versions):
        released = time.strftime("%Y-%m-%d", time.gmtime(index_versions[version]["archive_time"]))
        label = " (this page)" if version == newest else ""
        items.append(f'<li><a href="{href(version)}/index.html">eight-queens {html.escape(version)}'
                     f'</a>, released on <time datetime="{released}">{released}</time>{label}</li>')
    return ('<section aria-labelledby="releases">\n<h2 id="releases">Every release</h2>\n'
            '<p>Each release stays as it was published: its files, its page and its '
            'packages in the repositories.</p>\n<ul>\n' + "\n".join(items) + "\n</ul>\n</section>")


def project(folder):
    """The project's home page and contact, as the release's bills of
    materials give them, where the build named them: a line for the page's
    head, or none."""
    boms = sorted(folder.glob("*.cdx.json"))
    try:
        bom = json.loads(boms[0].read_text()) if boms else {}
    except (OSError, ValueError):
        bom = {}
    metadata = bom.get("metadata", {})
    sites = [ref.get("url") for ref in metadata.get("component", {}).get("externalReferences", [])
             if ref.get("type") == "website" and ref.get("url")]
    contacts = metadata.get("supplier", {}).get("contact", [])
    said = []
    if sites:
        said.append(f'Home page: <a href="{html.escape(sites[0])}">{html.escape(sites[0])}</a>')
    if contacts and f"{contacts[0].get('name')} <{contacts[0].get('email')}>" != MAINTAINER:
        who = contacts[0]
        said.append(f"Contact: {html.escape(who.get('name', ''))} "
                    f"&lt;{html.escape(who.get('email', ''))}&gt;")
    return f"<p>{' · '.join(said)}</p>" if said else ""


def choose(text, shown):
    """The template with each block <!-- if NAME --> ... <!-- end NAME -->
    kept where shown[NAME], and dropped where not."""
    def block(match):
        return choose(match.group(2), shown) if shown[match.group(1)] else ""
    return BLOCK.sub(block, text)


BLOCK = re.compile(r"<!-- if (\w+) -->\n(.*?)<!-- end \1 -->\n", re.DOTALL)


def whole_words(text):
    """The page with each word of its inline code in a span of its own, so
    that a narrow page wraps a command between its words but never at a
    hyphen, where it would read as two (a command block keeps its line)."""
    def words(match):
        if match.group(1):
            return match.group(0)
        spans = " ".join(f"<span>{word}</span>" for word in match.group(2).split(" "))
        return f'<code class="words">{spans}</code>'
    return INLINE_CODE.sub(words, text)


INLINE_CODE = re.compile(r"(<pre [^>]*>)?<code>([^<]* [^<]*)</code>")


def back(version, versions):
    """How the page goes back from the newest release: on OUT's page to the
    release before it, where there is one; on a version's own page to that
    version. Its words, the version, and dnf's command; or none."""
    if versions is None:
        return (f", to install this release, {version}, in place of a newer one", version,
                f"sudo dnf install eight-queens-{version}")
    ordered = by_age(versions)
    older = ordered[ordered.index(version) + 1:]
    if not older:
        return "", "", ""
    return (f", to go back to the release before ({older[0]})", older[0],
            "sudo dnf downgrade eight-queens")


def digest(text):
    return f"'sha256-{base64.b64encode(hashlib.sha256(text.encode()).digest()).decode()}'"


def render(folder, version, record, url, fingerprint, base, top, versions=None):
    """A release page of version, whose files are in folder, linked from
    the page as base + name, OUT's top-level files as top + name."""
    epoch = record["archive_time"]
    kinds = {}  # the first file of each format, as the downloads list them
    for artifact in names.release(version, targets.read(SOURCE)):
        if (folder / artifact.name).exists():
            kinds.setdefault(artifact.kind, artifact.name)
    back_words, back_version, dnf_back = back(version, versions)
    quoted = {name: html.escape(value) for name, value in (
        ("url", url), ("version", version), ("top", href(top)),
        ("back", back_words), ("back_version", back_version), ("dnf_back", dnf_back),
        ("rpm", kinds.get("rpm", "")), ("msi", kinds.get("msi", "")),
        ("date", time.strftime("%Y-%m-%d", time.gmtime(epoch))),
        ("time", time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime(epoch))),
        ("apt_keyring", APT_KEYRING), ("keyring", KEYRING), ("metadata_expire", METADATA_EXPIRE),
        ("sums", href(base + "SHA256SUMS")), ("icon", ICON))}
    style, script = STYLE.read_text(), SCRIPT.read_text()
    keyring = href(top + KEYRING)
    blocks = {
        "style": style, "style_hash": digest(style),
        "script": f"<script>{script}</script>", "script_hash": digest(script),
        "key": (f"<p>The release is signed by the key whose fingerprint is</p>\n"
                f"<p class=\"fingerprint\"><code>{fingerprint_html(fingerprint)}</code></p>\n"
                f"<p>Compare it with what <code>gpg --show-keys --with-fingerprint</code> prints "
                f"for <a href=\"{keyring}.pgp\">{KEYRING}.pgp</a> (armored: "
                f"<a href=\"{keyring}.asc\">{KEYRING}.asc</a>), and with the fingerprint that "
                f"the project announces with each release, before you trust it.</p>")
        if fingerprint else "<p>This release is not signed.</p>",
        "project": project(folder),
        "browser": (f"<p><a class=\"run\" href=\"{href(base + 'eight-queens.html')}\">Run it in "
                    f"your browser</a>: the program in a terminal beside a chessboard; it needs "
                    f"no network and installs nothing.</p>") if record["browser"] else "",
        "machines": machine_list(record),
        "notes": notes(folder, version),
        "downloads": downloads(folder, version, record, base),
        "sources": sources(folder, version, base),
        "releases": releases(versions, version) if versions else "",
        "timestamp": ("The Windows files of this release carry an RFC 3161 timestamp, so their "
                      "signature still verifies after the certificate has expired."
                      if record["timestamped"] and all(record["timestamped"].values()) else
                      "The Windows files of this release carry no timestamp: their signature "
                      "verifies only while the certificate is valid."
                      if record["timestamped"] else ""),
    }
    stamped = any(record["timestamped"].values())
    shown = {"apt": "deb" in kinds, "dnf": "rpm" in kinds, "rpm": "rpm" in kinds,
             "windows": bool(record["timestamped"]), "timestamped": stamped,
             "untimestamped": not stamped, "back": bool(back_version)}
    return whole_words(Template(choose(TEMPLATE.read_text(), shown)).substitute(quoted, **blocks))


def version_page(folder, version, record, url, fingerprint):
    """OUT/VERSION/index.html, written in the version's folder."""
    return render(folder, version, record, url, fingerprint, base="", top="../")


def top_page(out, index, url, fingerprint):
    """OUT/index.html: the newest version's page, with every version."""
    newest = index.newest
    return render(out / newest, newest, index.versions[newest], url, fingerprint,
                  base=f"{newest}/", top="", versions=index.versions)
