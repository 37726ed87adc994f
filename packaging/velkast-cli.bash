# Bash completion for velkast-cli: commands, their options, and .bmp and .png files where
# a picture is asked for (any file after --file, --attach, --output and --passphrase-file, and for
# unseal, which reads text).

_velkast_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local opts
  if [ "$COMP_CWORD" -eq 1 ]; then
    mapfile -t COMPREPLY < <(compgen -W "probe hide extract unseal capacity exposure --help -h --version -V" -- "$cur")
    return
  fi
  case ${COMP_WORDS[1]} in
    probe) opts="--json -j --recursive -r" ;;
    hide) opts="--text -t --file -f --attach -a --binary -b --seal -s --fill --passphrase-file --passphrase-fd --keep-high-bits --report" ;;
    extract) opts="--output -o --stored-name -O --force --binary -b --sealed -s --passphrase-file --passphrase-fd" ;;
    unseal) opts="--output -o --passphrase-file --passphrase-fd" ;;
    capacity) opts="--seal -s --fill --attach -a" ;;
    exposure) opts="--json -j" ;;
    *) return ;;
  esac
  case $prev in
    --text | -t | --passphrase-fd) return ;;
    --file | -f | --attach | -a | --output | -o | --passphrase-file)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$opts --help -h" -- "$cur")
    return
  fi
  compopt -o filenames 2>/dev/null
  if [ "${COMP_WORDS[1]}" = unseal ]; then
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
  fi
  mapfile -t COMPREPLY < <(compgen -f -X '!*.[bB][mM][pP]' -- "$cur"; compgen -f -X '!*.[pP][nN][gG]' -- "$cur"
                           compgen -d -- "$cur")
}

complete -F _velkast_cli velkast-cli
