"""The player text converter: what Markdown marks it must remove, and what it must keep."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plain_text  # noqa: E402

SAMPLE = """### Settings

Change a `number`, save, **restart** the game; see [the doctor](#doctor).

| Key | Default | What it does |
|---|---:|---|
| `Volume` | 0.1 | master loudness |
| `PitchVariation` | 0.06 | random pitch change |

```
doctor.exe --module-dir C:\\Games
```

- a bullet with *emphasis*
"""


class PlainText(unittest.TestCase):
    def setUp(self):
        self.out = plain_text.convert(SAMPLE.splitlines(True))
        self.text = "\n".join(self.out)

    def test_no_markdown_marks_remain(self):
        for mark in ("###", "```", "|", "`", "**", "---|"):
            self.assertNotIn(mark, self.text, mark)

    def test_heading_is_underlined(self):
        self.assertEqual(self.out[0:2], ["Settings", "--------"])

    def test_table_becomes_aligned_columns(self):
        rows = [l for l in self.out if l.startswith(("Key", "Volume", "PitchVariation"))]
        self.assertEqual(len(rows), 3)
        # Each column starts at the same place on every row.
        starts = {r.index("0.") for r in rows[1:]}
        self.assertEqual(len(starts), 1, rows)
        self.assertEqual(rows[0].index("Default"), starts.pop())
        self.assertIn("random pitch change", rows[2])

    def test_code_block_is_kept_indented(self):
        self.assertIn("    doctor.exe --module-dir C:\\Games", self.out)

    def test_inline_text_kept_without_marks(self):
        self.assertIn("Change a number, save, restart the game; see the doctor (#doctor).", self.out)
        self.assertIn("- a bullet with emphasis", self.out)

    def test_readme_player_section_converts_clean(self):
        readme = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")
        lines = open(readme, encoding="utf-8").read().split("\n## For players\n", 1)[1]
        section = lines.split("\n## ", 1)[0].splitlines(True)
        text = "\n".join(plain_text.convert(section))
        for mark in ("###", "```", "|---", "`"):
            self.assertNotIn(mark, text, mark)
        self.assertIn("doctor.exe", text)


if __name__ == "__main__":
    unittest.main()
