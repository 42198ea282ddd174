#!/usr/bin/env python3
"""Writes one man page per exported function from Doxygen's XML output.

The pages follow the layout of libcurl's: NAME with the one-line purpose,
SYNOPSIS with the #include, DESCRIPTION, RETURN VALUE, EXAMPLE and SEE ALSO.
The text comes from the header comments: the brief, the detailed description
with its parameters, and the paragraphs "Return value" and "Example" and the
@see list. An exported function without one of them fails the build.

Usage: manpages.py XML_DIR MAN3_DIR VERSION SYMBOLS_FILE
"""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET

BLOCKS = {"orderedlist", "itemizedlist", "programlisting", "parameterlist", "simplesect", "parblock", "verbatim"}


def escape(text):
    return text.replace("\\", "\\e").replace("-", "\\-")


def fill(text):
    """One paragraph of running text as one roff line."""
    text = re.sub(r"\s+", " ", text).strip()
    if text.startswith(".") or text.startswith("'"):
        text = "\\&" + text
    return text


class Page:
    def __init__(self, functions):
        self.functions = functions

    def inline(self, e):
        inner = escape(e.text or "") + "".join(self.inline(c) + escape(c.tail or "") for c in e)
        if e.tag == "computeroutput" or e.tag == "emphasis":
            return "\\fI" + inner + "\\fP"
        if e.tag == "bold":
            return "\\fB" + inner + "\\fP"
        if e.tag == "ref":
            name = "".join(e.itertext())
            if name.endswith("()"):
                name = name[:-2]
            if name in self.functions or e.get("kindref") == "compound":
                return "\\fB" + escape(name) + "\\fP(3)"
            return "\\fB" + inner + "\\fP"
        if e.tag == "sp":
            return " "
        return inner

    def code(self, e):
        text = e.text or ""
        for c in e:
            text += (" " if c.tag == "sp" else self.code(c)) + (c.tail or "")
        return text

    def para(self, p, out):
        buf = [escape(p.text or "")]

        def flush():
            text = fill("".join(buf))
            if text:
                out.append(".PP")
                out.append(text)
            buf.clear()

        for c in p:
            if c.tag in BLOCKS:
                flush()
                self.block(c, out)
            else:
                buf.append(self.inline(c))
            buf.append(escape(c.tail or ""))
        flush()

    def flow(self, e, out):
        for c in e:
            if c.tag == "para":
                self.para(c, out)
            elif c.tag in BLOCKS:
                self.block(c, out)

    def item(self, mark, width, content, out):
        lines = []
        self.flow(content, lines)
        out.append(".IP %s %d" % (mark, width))
        first = True
        for line in lines:
            if line == ".PP":
                if not first:
                    out.append(".IP \"\" %d" % width)
                first = False
                continue
            first = False
            out.append(line)

    def block(self, c, out):
        if c.tag == "orderedlist":
            out += [".RS", ".PD 0"]
            for n, li in enumerate(c.findall("listitem"), 1):
                self.item("%d." % n, 4, li, out)
            out += [".PD", ".RE"]
        elif c.tag == "itemizedlist":
            out += [".RS", ".PD 0"]
            for li in c.findall("listitem"):
                self.item("\\(bu", 2, li, out)
            out += [".PD", ".RE"]
        elif c.tag == "programlisting":
            out.append(".PP")
            out.append(".RS 4")
            out.append(".nf")
            for line in c.findall("codeline"):
                text = escape(self.code(line).rstrip())
                out.append("\\&" + text if text else "")
            out.append(".fi")
            out.append(".RE")
        elif c.tag == "parameterlist" and c.get("kind") == "param":
            for item in c.findall("parameteritem"):
                names = ", ".join("".join(n.itertext()) for n in item.iter("parametername"))
                out.append(".TP")
                out.append("\\fI" + escape(names) + "\\fP")
                lines = []
                self.flow(item.find("parameterdescription"), lines)
                out.extend(line for line in lines if line != ".PP")
        elif c.tag == "parblock":
            self.flow(c, out)
        # Sections (simplesect) are taken out by the page itself.


def section(detail, kind, title=None):
    for s in detail.iter("simplesect"):
        if s.get("kind") != kind:
            continue
        if title is None or (s.findtext("title") or "").strip() == title:
            return s
    return None


def without_sections(e):
    """A copy of the detailed description without its sections."""
    copy = ET.fromstring(ET.tostring(e))
    for parent in copy.iter():
        for child in list(parent):
            if child.tag == "simplesect":
                tail = child.tail
                parent.remove(child)
                if tail and tail.strip():
                    parent.text = (parent.text or "") + tail
    return copy


def synopsis(member):
    header = os.path.basename(member.find("location").get("file"))
    declaration = "%s %s%s;" % (member.findtext("type").strip(), member.findtext("name"), member.findtext("argsstring"))
    declaration = re.sub(r"\s+", " ", declaration)
    open_at = declaration.index("(") + 1
    lines, line = [], ""
    for part in re.split(r"(?<=,) ", declaration):
        if line and len(line) + 1 + len(part) > 78:
            lines.append(line)
            line = " " * open_at + part
        else:
            line = line + " " + part if line else part
    lines.append(line)
    return header, lines


def write_page(member, page, man3, version):
    name = member.findtext("name")
    brief = fill("".join(member.find("briefdescription").itertext())).rstrip(".")
    detail = member.find("detaileddescription")
    returns = section(detail, "par", "Return value")
    example = section(detail, "par", "Example")
    see = section(detail, "see")
    missing = [what for what, e in (("brief", brief), ("Return value", returns), ("Example", example),
                                    ("@see", see)) if not e]
    if missing:
        raise SystemExit("%s: no %s in its header comment" % (name, ", ".join(missing)))
    header, declaration = synopsis(member)
    out = ['.TH %s 3 "" "zelconnector %s" "zelconnector reference"' % (name, version), ".nh", ".ad l", ".SH NAME",
           "%s \\- %s" % (escape(name), escape(brief)), ".SH SYNOPSIS", ".nf",
           "\\fB#include <%s>\\fP" % header, ""]
    out += ["\\fB" + escape(line) + "\\fP" for line in declaration]
    out += [".fi", ".SH DESCRIPTION"]
    page.flow(without_sections(detail), out)
    for title, sect in (("RETURN VALUE", returns), ("EXAMPLE", example)):
        out.append(".SH " + title)
        page.flow(sect, out)
    out.append(".SH SEE ALSO")
    lines = []
    page.flow(see, lines)
    out += [line for line in lines if line != ".PP"]
    with open(os.path.join(man3, name + ".3"), "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    xml_dir, man3, version, symbols_file = sys.argv[1:5]
    with open(symbols_file) as f:
        exported = [line.strip() for line in f if line.strip()]
    members = {}
    for path in sorted(glob.glob(os.path.join(xml_dir, "*.xml"))):
        root = ET.parse(path).getroot()
        for member in root.iter("memberdef"):
            if member.get("kind") == "function" and member.findtext("name") in exported:
                members.setdefault(member.findtext("name"), member)
    undocumented = [name for name in exported if name not in members]
    if undocumented:
        raise SystemExit("no documentation for: " + ", ".join(undocumented))
    os.makedirs(man3, exist_ok=True)
    page = Page(set(exported))
    for name in exported:
        write_page(members[name], page, man3, version)
        # The group page the header's @defgroup makes is replaced by the function's own.
        group = os.path.join(man3, "fn_%s.3" % name)
        if os.path.exists(group):
            os.remove(group)


if __name__ == "__main__":
    main()
