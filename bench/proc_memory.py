"""What the kernel says a process holds in memory, read from /proc (Linux).

Shared by the memory benchmarks and the window test, so that every figure is the same measure.
"""


def rss_kib(pid):
    """Resident memory of the process `pid` in KiB (VmRSS: its own process, not its children)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    # A zombie has no VmRSS: a figure of 0 would pass for a very small process.
    raise RuntimeError(f"process {pid} reports no VmRSS (it has ended)")


def anonymous_kib(pid):
    """Anonymous memory of the process `pid` in KiB: what it allocated itself, without the shared
    libraries that resident memory counts again for every web process."""
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Anonymous:"):
                return int(line.split()[1])
    raise RuntimeError(f"process {pid} reports no anonymous memory (it has ended)")


def started_at(pid):
    """When the process `pid` started, in clock ticks after boot: orders processes as they were made."""
    with open(f"/proc/{pid}/stat") as f:
        return int(f.read().rsplit(")", 1)[1].split()[19])
