"""`python3 -m tools.emulator ...`: see main.py for the options."""

import sys

from .main import main

sys.exit(main())
