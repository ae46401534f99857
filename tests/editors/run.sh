#!/bin/sh
# Runs one editor's trial of `morvend lsp`, headless, in a scratch folder
# with a copy of the faulty morvend.yaml and a home of its own, the editor
# set up as the how-to says; the trial prints what the editor shows and
# exits 0 when every check holds.
#   run.sh eglot|neovim <morvend binary>
set -eu
here=$(cd "$(dirname "$0")" && pwd)
editor=$1
morvend=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT INT TERM
mkdir "$dir/bin" "$dir/home" "$dir/project"
cp "$here/morvend.yaml" "$dir/project/"

# The editors start `morvend` from PATH, as the how-to sets them up. This
# stand-in also keeps the server's own exit code, which eglot cannot see:
# right after it sends exit, Emacs kills the process group the server was
# started in. The server runs in a session of its own, under a shell that
# writes its code when it ends.
cat >"$dir/bin/morvend" <<EOF
#!/bin/sh
exec setsid -w sh -c '"\$0" "\$@"; code=\$?; echo \$code >"$dir/server-exit.tmp"
  mv "$dir/server-exit.tmp" "$dir/server-exit"; exit \$code' "$morvend" "\$@"
EOF
chmod +x "$dir/bin/morvend"

# The set-up the how-to gives: the first code block after the paragraph
# that begins with $1.
setup() {
  awk -v start="$1" 'index($0, start) == 1 { found = 1 }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside' "$here/../../docs/morvend-howto.md"
}
case $editor in
  eglot) setup=$dir/setup.el; setup '**Emacs**' >"$setup" ;;
  neovim) setup=$dir/setup.lua; setup '**Neovim 0.7 to 0.9**' >"$setup" ;;
  *) echo "run.sh: no trial for $editor: eglot or neovim" >&2; exit 2 ;;
esac
if [ ! -s "$setup" ]; then
  echo "run.sh: docs/morvend-howto.md gives no set-up for $editor" >&2
  exit 1
fi

export TRIAL_SETUP="$setup" TRIAL_SERVER_EXIT="$dir/server-exit"
export PATH="$dir/bin:$PATH" HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config"
export XDG_DATA_HOME="$dir/home/.local/share" XDG_STATE_HOME="$dir/home/.local/state"
export XDG_CACHE_HOME="$dir/home/.cache"
cd "$dir/project"
case $editor in
  eglot) emacs --batch -q -l "$here/eglot-trial.el" </dev/null ;;
  neovim) nvim --headless --clean -u "$here/neovim-trial.lua" </dev/null ;;
esac
