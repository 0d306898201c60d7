"""Two Syncthing instances on 127.0.0.1 sharing one folder, as two computers
sharing one diary: each has a home of its own, discovery, relays, NAT
traversal, usage reporting, crash reports and upgrades off, and they know
each other only by their loopback addresses. The test starts and stops
them; nothing outlives it."""

import json
import os
import shutil
import signal
import socket
import subprocess
import time
import urllib.error
import urllib.request
import xml.etree.ElementTree as ET

from program_run import SkipTest, fail, step
from x11_session import wait_until

FOLDER_ID = "penlark-diary"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def syncthing_binary():
    binary = shutil.which("syncthing")
    if binary is None:
        raise SkipTest("Syncthing is not installed (scripts/install-deps.sh --tests installs it)")
    return binary


class Instance:
    """One Syncthing: its home (keys, config, database, log), its GUI/REST
    port and its sync port."""

    def __init__(self, binary, root, name, folder):
        self.binary = binary
        self.name = name
        self.home = os.path.join(root, f"syncthing-{name}")
        self.folder = folder
        self.log_path = os.path.join(self.home, "syncthing.log")
        self.gui_port = free_port()
        self.sync_port = free_port()
        self.process = None
        os.makedirs(self.home)
        os.makedirs(folder, exist_ok=True)
        # The folder's marker, which Syncthing looks for before it syncs a
        # folder at all (a missing marker means an unmounted disk to it).
        os.makedirs(os.path.join(folder, ".stfolder"), exist_ok=True)
        self.env = dict(os.environ, HOME=self.home, STNOUPGRADE="1", STNORESTART="1",
                        STNODEFAULTFOLDER="1")
        subprocess.run([binary, "generate", f"--home={self.home}", "--no-default-folder",
                        "--skip-port-probing"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.config_path = os.path.join(self.home, "config.xml")
        tree = ET.parse(self.config_path)
        root_el = tree.getroot()
        self.device_id = root_el.find("device").get("id")
        self.api_key = root_el.find("gui/apikey").text
        root_el.find("gui/address").text = f"127.0.0.1:{self.gui_port}"
        options = root_el.find("options")
        for key, value in {
            "listenAddress": f"tcp://127.0.0.1:{self.sync_port}",
            "globalAnnounceEnabled": "false",
            "localAnnounceEnabled": "false",
            "relaysEnabled": "false",
            "natEnabled": "false",
            "urAccepted": "-1",
            "urSeen": "3",
            "startBrowser": "false",
            "autoUpgradeIntervalH": "0",
            "crashReportingEnabled": "false",
            "restartOnWakeup": "false",
            "reconnectionIntervalS": "1",
        }.items():
            element = options.find(key)
            if element is None:
                element = ET.SubElement(options, key)
            element.text = value
        tree.write(self.config_path)

    def start(self):
        self.log = open(self.log_path, "ab")
        self.process = subprocess.Popen(
            [self.binary, "serve", f"--home={self.home}", "--no-browser", "--no-restart",
             "--no-upgrade"],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        wait_until(f"Syncthing {self.name} answers", self._pings, 60)

    def stop(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            try:
                self.rest("POST", "/rest/system/shutdown")
                self.process.wait(10)
            except (OSError, subprocess.TimeoutExpired, AssertionError):
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.process = None
        self.log.close()

    def _pings(self):
        if self.process.poll() is not None:
            fail(f"Syncthing {self.name} ended at start ({self.process.returncode}):\n"
                 + self.log_tail())
        try:
            return self.rest("GET", "/rest/system/ping").get("ping") == "pong"
        except (OSError, AssertionError):
            return False

    def log_tail(self, lines=40):
        try:
            with open(self.log_path, "rb") as f:
                return b"\n".join(f.read().splitlines()[-lines:]).decode("utf-8", "replace")
        except OSError:
            return ""

    def rest(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.gui_port}{path}", data=data,
                                         method=method, headers={"X-API-Key": self.api_key})
        if data is not None:
            request.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(request, timeout=10) as response:
                text = response.read()
        except urllib.error.HTTPError as e:
            fail(f"Syncthing {self.name}: {method} {path} gave {e.code}: {e.read()[:300]!r}")
        return json.loads(text) if text.strip() else {}

    def add_peer(self, other, dials):
        """Makes other known; only when dials does this one connect to it.
        Two instances that dial each other at the same moment can both
        wait out the 20 s Hello timeout of the connection they each drop,
        again and again; with one side dialling, the link comes up at once."""
        device = self.rest("GET", "/rest/config/defaults/device")
        address = f"tcp://127.0.0.1:{other.sync_port}" if dials else "dynamic"
        device.update({"deviceID": other.device_id, "name": other.name,
                       "addresses": [address], "paused": False})
        self.rest("POST", "/rest/config/devices", device)

    def share(self, other):
        folder = self.rest("GET", "/rest/config/defaults/folder")
        folder.update({
            "id": FOLDER_ID, "label": "Penlark", "path": self.folder, "type": "sendreceive",
            "devices": [{"deviceID": self.device_id}, {"deviceID": other.device_id}],
            # Changes go out a second after they are made; every conflict
            # keeps its copy, however many there are.
            "fsWatcherEnabled": True, "fsWatcherDelayS": 1, "rescanIntervalS": 3600,
            "maxConflicts": -1, "paused": False,
            "versioning": {"type": "", "params": {}},
        })
        self.rest("POST", "/rest/config/folders", folder)

    def set_peer_paused(self, other, paused):
        self.rest("PATCH", f"/rest/config/devices/{other.device_id}", {"paused": paused})

    def scan(self):
        self.rest("POST", f"/rest/db/scan?folder={FOLDER_ID}")

    def connected_to(self, other):
        connections = self.rest("GET", "/rest/system/connections").get("connections", {})
        return connections.get(other.device_id, {}).get("connected", False)

    def status(self):
        return self.rest("GET", f"/rest/db/status?folder={FOLDER_ID}")

    def completion_of(self, other):
        return self.rest("GET", f"/rest/db/completion?folder={FOLDER_ID}&device={other.device_id}")


class Pair:
    """Two instances, a and b, each syncing its own folder with the other's."""

    def __init__(self, root, folder_a, folder_b):
        binary = syncthing_binary()
        self.a = Instance(binary, root, "a", folder_a)
        self.b = Instance(binary, root, "b", folder_b)

    def __enter__(self):
        try:
            step("starting two Syncthing instances on 127.0.0.1")
            for me, other in ((self.a, self.b), (self.b, self.a)):
                me.start()
            for me, other in ((self.a, self.b), (self.b, self.a)):
                me.add_peer(other, dials=me is self.a)
                me.share(other)
            self.wait_connected()
        except BaseException:
            self.close(True)
            raise
        return self

    def __exit__(self, kind, value, trace):
        self.close(kind is not None)
        return False

    def close(self, failed):
        if failed:
            for me in (self.a, self.b):
                print(f"--- Syncthing {me.name}: {me.log_path}\n{me.log_tail()}")
        for me in (self.a, self.b):
            me.stop()

    def wait_connected(self, timeout=60):
        wait_until("the two Syncthing instances connect",
                   lambda: self.a.connected_to(self.b) and self.b.connected_to(self.a), timeout)

    def pause(self):
        """Cuts the link: each stops talking to the other."""
        for me, other in ((self.a, self.b), (self.b, self.a)):
            me.set_peer_paused(other, True)
        wait_until("the link is down",
                   lambda: not self.a.connected_to(self.b) and not self.b.connected_to(self.a), 30)

    def scanned(self):
        """Scans both folders now and waits until both are idle: changes made
        while the link was down are known before it comes up again (else the
        puller meets a file changed since its scan and waits a minute)."""
        for me in (self.a, self.b):
            me.scan()
        wait_until("both folders scanned",
                   lambda: all(me.status().get("state") == "idle" for me in (self.a, self.b)), 30)

    def resume(self):
        self.scanned()
        for me, other in ((self.a, self.b), (self.b, self.a)):
            me.set_peer_paused(other, False)
        self.wait_connected()

    def settled(self):
        """Whether both sides hold the same folder and have nothing to do:
        both idle with nothing needed, each reporting the other at 100 %,
        and the same global state on both."""
        states = []
        for me, other in ((self.a, self.b), (self.b, self.a)):
            status = me.status()
            completion = me.completion_of(other)
            if (status.get("state") != "idle" or status.get("needTotalItems", 1) != 0
                    or completion.get("completion") != 100 or completion.get("needItems", 1) != 0
                    or status.get("receiveOnlyTotalItems", 0) != 0):
                return False
            states.append((status.get("globalFiles"), status.get("globalDeleted"),
                           status.get("globalBytes"), status.get("localFiles"),
                           status.get("localBytes")))
        return states[0] == states[1] and states[0][0] == states[0][3]

    def wait_settled(self, what, same=None, timeout=90):
        """Scans both folders now (no wait for the watcher), then waits until
        both report the folder complete and same(), when given, holds, twice
        a moment apart."""
        for me in (self.a, self.b):
            me.scan()

        last_scan = [time.monotonic()]

        def once():
            # A pull that met a file changed since its scan waits a minute
            # to try again; a scan now and then starts it sooner.
            if time.monotonic() - last_scan[0] > 5:
                for me in (self.a, self.b):
                    me.scan()
                last_scan[0] = time.monotonic()
            return self.settled() and (same is None or same())

        def probe():
            if not once():
                return False
            time.sleep(0.5)
            return once()

        wait_until(what, probe, timeout, interval=0.3)
