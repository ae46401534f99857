# A generated project file: S scenarios, T templates, C checkpoints, a third
# of every kind of entry faulty (unknown templates, reserved subnets, missing
# timeouts, unknown `after` and checkpoints, bad MACs, sizes, web ports and
# watch patterns, `..` in kept files), so that thousands of problems each
# look up their line. Used by validate.sh and lsp.sh.
#   awk -v S=5000 -v T=500 -v C=200 -f bench/project.awk > file
BEGIN {
  print "project: bench"
  print "repo: lab/bench"
  print "matrix:\n  arch: [amd64, arm64]"
  print "build:\n  run: make VERSION=$VERSION ARCH=$ARCH\n  artifacts: [out/$VERSION/image.qcow2]"
  print "runner:\n  template: runner\n  run: ./ci/run.sh $SCENARIO\n  memory: 4G\n  cores: 4"
  print "templates:"
  print "  runner: {template: debian-12, packages: [curl, iperf3]}"
  for (i = 0; i < T; i++) {
    bad = (i % 3 == 0)
    printf "  t%d:\n", i
    if (bad) {
      print "    image: out/$DISTRO/t.qcow2"
      print "    macs: [\"52-54-00-00-00-01\"]\n    memory: 2T\n    disks: [0G, 8G]"
      print "    watch:\n      panic: {serial: \"(unclosed\", on: stop}"
      print "    usb_disks: [64G, 8G]\n    web: [UI=http:8080, api=http:0]"
    } else {
      print "    image: out/$VERSION/t.qcow2"
      print "    macs: [\"52:54:00:00:00:01\"]\n    memory: 2G\n    disks: [8G]"
      print "    watch:\n      panic: {serial: \"Kernel panic\", on: fail}"
      print "    usb_disks: [512M]\n    web: [ui=https:8443]"
    }
    print "    firmware: [bios, uefi]\n    cores: 2\n    machine: q35\n    nic: virtio"
  }
  print "checkpoints:"
  for (i = 0; i < C; i++) {
    bad = (i % 3 == 0)
    printf "  c%d:\n    vms: [t%d%s]\n", i, i % T, bad ? ", nosuch" : ""
    printf "    keep:\n      files: [ci/install.sh, %s]\n      key: v%d\n", bad ? "\"../escape\"" : "image/", i
  }
  print "scenarios:"
  for (i = 0; i < S; i++) {
    bad = (i % 3 == 0)
    printf "  s%d:\n", i
    printf "    vms: [t%d, t%d%s]\n", i % T, (i + 1) % T, bad ? ", missing" : ""
    print "    nets: [uplink, lan]"
    if (bad) printf "    networks:\n      lan: {subnet: 10.130.%d.0/24}\n", i % 250
    else printf "    networks:\n      lan: {subnet: 192.168.%d.0/24}\n", i % 250
    if (!bad) print "    timeout: 20m"
    if (i % 7 == 0) print "    fast: true"
    if (i > 0) printf "    after: [s%d%s]\n", i - 1, bad ? ", ghost" : ""
    if (i % 5 == 0) printf "    from: %s\n", bad ? "nowhere" : "c" (i % C)
    if (i % 4 == 0) print "    paths: [\"src/**\", \"ci/*.sh\"]"
  }
  print "stages:\n  - {name: soak, after: fast, run: ./ci/soak.sh $STAGE}"
  print "triggers:\n  main: {until: full}"
  print "release: {run: ./ci/publish.sh $VERSION, approval: manual}"
}
