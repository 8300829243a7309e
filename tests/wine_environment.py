"""The environment of the Python tests' Wine: this process's, less the
caller's locale and Wine settings, in a Wine prefix of the test's own, with
no debug output and no dialogs. Wine speaks the language of the locale it
starts in, so it starts in one of the tests' own, whatever the
contributor's."""

import os


def wine_environment(prefix, display=""):
    environment = {
        name: value
        for name, value in os.environ.items()
        if not name.startswith(("LC_", "LANG", "WINE")) and name != "LOCPATH"
    }
    environment.update(
        WINEPREFIX=prefix,
        WINEDEBUG="-all",
        WINEDLLOVERRIDES="mscoree,mshtml=",
        DISPLAY=display,
        LANG="C.UTF-8",
    )
    return environment
