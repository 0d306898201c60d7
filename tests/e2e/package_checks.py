"""The Debian package built by scripts/package.sh: its contents and
dependencies, lintian's verdict, an install and a purge into a throwaway
root, and the packaged program writing an entry into its per-user diary."""

import os
import shutil
import subprocess

import diary_files
from program_run import Run, SkipTest, expect, step
from window_checks import CMD_CONT, MAIN_TITLE, pass_intro, write_entry

# What the package must hold, under /usr.
CONTENTS = [
    "bin/penlark",
    "lib/x86_64-linux-gnu/penlark/libpenlark_windows.so",
    "lib/x86_64-linux-gnu/penlark/libpenlark_openpgp.so",
    "share/applications/penlark.desktop",
    "share/metainfo/org.penlark.Penlark.metainfo.xml",
    "share/man/man1/penlark.1.gz",
    "share/bash-completion/completions/penlark",
    "share/zsh/vendor-completions/_penlark",
    "share/doc/penlark/copyright",
    "share/doc/penlark/changelog.gz",
    "share/icons/hicolor/scalable/apps/penlark.svg",
] + [f"share/icons/hicolor/{n}x{n}/apps/penlark.png" for n in (16, 24, 32, 48, 64, 128, 256)]


def build(args, work):
    step("build the package with scripts/package.sh")
    env = dict(os.environ, PENLARK_SKIP_DEPS="1",
               PENLARK_BUILD_DIR=os.path.join(work, "package-build"))
    script = os.path.join(os.path.abspath(args.source), "scripts", "package.sh")
    result = subprocess.run([script], env=env, capture_output=True, text=True, timeout=1700)
    expect(result.returncode == 0, f"package.sh failed:\n{result.stdout[-3000:]}\n{result.stderr}")
    deb = result.stdout.strip().splitlines()[-1]
    expect(os.path.basename(deb) == "penlark_1.0.0_amd64.deb" and os.path.isfile(deb),
           f"package.sh printed {deb!r} last")
    return deb


def check_contents(deb):
    step("contents and dependencies")
    listing = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True,
                             check=True).stdout
    paths = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
    for path in CONTENTS:
        expect("/usr/" + path in paths, f"the package lacks /usr/{path}")
    depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True, text=True,
                             check=True).stdout
    for library in ("libqt6core6", "libqt6gui6", "libqt6widgets6", "libyaml-cpp0.7", "librnp0",
                    "libc6"):
        expect(library in depends, f"Depends does not name {library}: {depends}")
    simulated = subprocess.run(["apt-get", "install", "-s", deb], capture_output=True, text=True)
    expect(simulated.returncode == 0 and "penlark" in simulated.stdout,
           f"apt-get install -s does not resolve the package:\n{simulated.stdout}\n"
           f"{simulated.stderr}")
    if shutil.which("lintian"):
        report = subprocess.run(["lintian", "--pedantic", deb], capture_output=True,
                                text=True).stdout
        flagged = [line for line in report.splitlines() if line[:2] in ("E:", "W:")]
        expect(not flagged, "lintian reports:\n" + "\n".join(flagged))


def snapshot(root):
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def check_install_and_purge(deb, work):
    step("install into a throwaway root and purge it again")
    root = os.path.join(work, "package-root")
    shutil.rmtree(root, ignore_errors=True)
    admin = os.path.join(root, "var", "lib", "dpkg")
    for sub in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(admin, sub))
    for name in ("status", "available"):
        open(os.path.join(admin, name), "w").close()
    dpkg = ["dpkg", f"--root={root}", "--log=/dev/null", "--force-depends",
            "--force-script-chrootless"]
    if os.getuid() != 0:
        dpkg.append("--force-not-root")
    before = snapshot(root)
    installed = subprocess.run(dpkg + ["-i", deb], capture_output=True, text=True)
    expect(installed.returncode == 0, f"dpkg -i failed:\n{installed.stdout}\n{installed.stderr}")
    for path in CONTENTS:
        expect(os.path.exists(os.path.join(root, "usr", path)), f"dpkg did not install /usr/{path}")
    purged = subprocess.run(dpkg + ["--purge", "penlark"], capture_output=True, text=True)
    expect(purged.returncode == 0, f"dpkg --purge failed:\n{purged.stdout}\n{purged.stderr}")
    # dpkg's own records may remain; nothing of the package's may.
    left = {p for p in snapshot(root) - before if not p.startswith(os.path.join("var", "lib", "dpkg"))}
    expect(not left, f"the purge left files behind: {sorted(left)}")


def check_packaged_program(deb, work):
    step("the unpacked program writes an entry into ~/Penlark")
    unpacked = os.path.join(work, "package-unpacked")
    shutil.rmtree(unpacked, ignore_errors=True)
    subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
    binary = os.path.join(unpacked, "usr", "bin", "penlark")
    folder = os.path.join(work, "package-run")
    # The program's user gets home/ beside the settings folder (Program).
    diary = os.path.join(folder, "home", "Penlark")
    run = Run(folder, diary=diary)
    failed = True
    try:
        run.start(binary)
        intro = pass_intro(run)
        expect(os.path.isdir(diary), f"the packaged program made no diary at {diary}")
        expect(os.stat(diary).st_mode & 0o777 == 0o700, "the diary is not its owner's alone")
        run.x.click(intro, CMD_CONT[0] + 40, CMD_CONT[1] + 14)
        run.x.wait_gone(intro)
        main = run.x.wait_for_window(MAIN_TITLE)
        title, body = "パッケージの日記", "dpkg で入れた。"
        name = write_entry(run, main, title, body)
        with open(os.path.join(diary, name), "rb") as f:
            expect(f.read() == diary_files.entry_bytes(title, body),
                   "the entry's bytes differ from what was typed")
        beside = [n for n in os.listdir(os.path.dirname(binary)) if n.endswith(".drf")]
        expect(not beside, f"entries beside the packaged program: {beside}")
        failed = False
    finally:
        run.close(failed)


def cmd_package(args):
    for tool in ("dpkg-deb", "dpkg-shlibdeps", "cpack"):
        if shutil.which(tool) is None:
            raise SkipTest(f"{tool} is missing (scripts/install-deps.sh --tests installs it)")
    work = os.path.abspath(args.work)
    deb = build(args, work)
    check_contents(deb)
    check_install_and_purge(deb, work)
    check_packaged_program(deb, work)
