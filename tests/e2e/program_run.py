"""Common ground of the end-to-end checks: failing with a message, the
installed tree's paths, one program run under one X server, and waiting for
pixels."""

import os
import shutil
import time

import diary_files
from ppm_image import mismatches
from x11_session import Program, XSession, wait_until


class SkipTest(Exception):
    """The check cannot run on this machine; the message says why."""


def fail(message):
    raise AssertionError(message)


def expect(condition, message):
    if not condition:
        fail(message)


def paths(args):
    work = os.path.abspath(args.work)
    home = os.path.join(work, "home")
    prefix = os.path.join(home, "Penlark")
    return work, home, prefix, os.path.join(prefix, "penlark")


# The windows' module and the OpenPGP module, where the install puts them
# relative to the program.
WINDOWS_MODULE = os.path.join("lib", "penlark", "libpenlark_windows.so")
OPENPGP_MODULE = os.path.join("lib", "penlark", "libpenlark_openpgp.so")


def copy_program(binary, folder):
    """Installs a copy of the program into folder, which then is its diary:
    the program and its modules. Gives the copy's path."""
    program = os.path.join(folder, "penlark")
    shutil.copy2(binary, program)
    for name in (WINDOWS_MODULE, OPENPGP_MODULE):
        module = os.path.join(folder, name)
        os.makedirs(os.path.dirname(module), exist_ok=True)
        shutil.copy2(os.path.join(os.path.dirname(binary), name), module)
    return program


class Run:
    """One program run under one X server, with step logging and a picture of
    the screen when a step fails."""

    def __init__(self, folder, diary=None):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self.folder = folder
        self.diary = diary  # the folder that holds the program under test
        self.config = os.path.join(folder, "config")
        os.makedirs(self.config)
        self.x = XSession(os.path.join(folder, "xvfb.log"))
        self.programs = []

    def start(self, binary, extra_env=None, popen_args=None):
        program = Program(self.x, binary, self.config,
                          os.path.join(self.folder, f"program-{len(self.programs) + 1}.log"),
                          extra_env, popen_args)
        self.programs.append(program)
        return program

    def settings(self, key):
        return diary_files.read_ini_value(os.path.join(self.config, "penlark", "at.ini"), "sv", key)

    def close(self, failed):
        if failed:
            try:
                self.x.screenshot().save_png(os.path.join(self.folder, "failure.png"))
                print(f"screen at the failure: {os.path.join(self.folder, 'failure.png')}")
            except Exception as e:  # the X server may be gone already
                print(f"no picture of the failure: {e}")
            for program in self.programs:
                print(f"--- {program.log_path}\n{program.output()}")
        for program in self.programs:
            program.stop()
        self.x.close()


def step(name):
    print(f"[{time.strftime('%H:%M:%S')}] {name}", flush=True)


def wait_pixels(run, window, expectations, what, timeout=10):
    """Waits until every expected pixel of the window's client area is there;
    gives the picture."""

    def probe():
        image = run.x.view(window)
        bad = mismatches(image, expectations)
        return image if not bad else (False, "; ".join(bad[:6]))

    return wait_until(what, probe, timeout)


def check_geometry(window, width, height, centred):
    expect((window.width, window.height) == (width, height),
           f"{window.name!r} has a client area of {window.width}x{window.height}, "
           f"expected {width}x{height}")
    if centred:
        cx = window.x + window.width / 2
        cy = window.y + window.height / 2
        expect(abs(cx - 640) <= 1 and abs(cy - 512) <= 1,
               f"{window!r} is not centred on the 1280x1024 screen")


def exact(x, y, rgb, what):
    return (x, y, rgb, 0, what)


def near(x, y, rgb, what, tolerance=4):
    return (x, y, rgb, tolerance, what)
