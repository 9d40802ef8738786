"""The emulator's own tests: `python3 -m unittest discover -s tools/emulator/tests -t .`
from the repository root."""
