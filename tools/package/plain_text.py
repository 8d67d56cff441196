"""plain_text.py [file]: Markdown (the README's player section) as plain text for Notepad.

Headings become underlined lines, tables aligned columns, code fences indented blocks;
inline code, emphasis and links lose their marks. Reads the file or standard input and
writes standard output."""
import re
import sys


def inline(text):
    text = re.sub(r"\[([^\]]+)\]\(([^)]+)\)", r"\1 (\2)", text)
    text = re.sub(r"`([^`]*)`", r"\1", text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"\1", text)
    text = re.sub(r"(?<![\w*])\*([^*\s][^*]*)\*(?![\w*])", r"\1", text)
    return text


def cells(line):
    line = line.strip()
    if line.startswith("|"):
        line = line[1:]
    if line.endswith("|"):
        line = line[:-1]
    return [inline(c.strip()) for c in line.split("|")]


def is_rule(line):
    return re.fullmatch(r"\s*\|?\s*:?-{2,}:?\s*(\|\s*:?-{2,}:?\s*)*\|?\s*", line) is not None


def table(rows):
    header, body = rows[0], rows[1:]
    columns = max(len(r) for r in rows)
    rows = [r + [""] * (columns - len(r)) for r in [header] + body]
    widths = [max(len(r[i]) for r in rows) for i in range(columns)]
    def render(r):
        return "  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip()
    out = [render(rows[0]), "  ".join("-" * w for w in widths)]
    out += [render(r) for r in rows[1:]]
    return out


def convert(lines):
    out = []
    i = 0
    while i < len(lines):
        line = lines[i].rstrip("\n")
        if line.lstrip().startswith("```"):
            i += 1
            while i < len(lines) and not lines[i].lstrip().startswith("```"):
                out.append("    " + lines[i].rstrip("\n"))
                i += 1
            i += 1
            continue
        if line.lstrip().startswith("|") and i + 1 < len(lines) and is_rule(lines[i + 1]):
            rows = [cells(line)]
            i += 2
            while i < len(lines) and lines[i].lstrip().startswith("|"):
                rows.append(cells(lines[i]))
                i += 1
            out += table(rows)
            continue
        heading = re.match(r"(#{1,6})\s+(.*)", line)
        if heading:
            title = inline(heading.group(2)).strip()
            mark = "=" if len(heading.group(1)) <= 2 else "-"
            out += [title, mark * len(title)]
        else:
            out.append(inline(line))
        i += 1
    return out


def main():
    source = open(sys.argv[1], encoding="utf-8") if len(sys.argv) > 1 else sys.stdin
    for line in convert(source.readlines()):
        print(line)


if __name__ == "__main__":
    main()
