# Sourced by the run script and the end-to-end window test: the demo as the
# workstation meets it.
#
#   demo_platform BIN OUT SHEETGEN-ARGS...
#       generates a scanner-named stack in OUT/stack, starts platform-sim on
#       OUT/platform with the stack's template for its paper, and writes the
#       client's OUT/client/config.ini for it; sets code (the paper code),
#       url (platform-sim's address) and sim (its process id). The caller
#       stops platform-sim.
#   demo_window_config OUT
#       adds what the program's windows need: the stack as the scanner, the
#       demo exam's type and a version.

demo_platform() {
  local bin="$1" out="$2"
  shift 2
  "$bin/sheetgen" "$@" --scanner-names --out "$out/stack"
  # Every sheet of the stack is of one paper: its first truth file tells the
  # code. (A grep over all of them cut short by head would end a large stack's
  # run with SIGPIPE under pipefail.)
  local truths=("$out"/stack/*.truth.json)
  code="$(grep -m1 -o '"paper_code":[[:space:]]*"[^"]*"' "${truths[0]}" | cut -d'"' -f4)"

  # platform-sim writes its demo data into the empty folder; the demo papers
  # read their templates from templates/<paper code>.json there.
  mkdir -p "$out/platform/templates"
  cp "$out/stack/template.json" "$out/platform/templates/$code.json"
  # The stack's students are the platform's: their numbers are in its roster.
  cat "$out"/stack/*.truth.json | grep -o '"admission_number":[[:space:]]*"[^"]*"' |
    cut -d'"' -f4 >"$out/platform-students.txt"
  "$bin/platform-sim" --port 0 --data "$out/platform" --students "$out/platform-students.txt" \
    >"$out/platform-sim.out" 2>&1 &
  sim=$!
  url=""
  for _ in $(seq 100); do
    url="$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$out/platform-sim.out" | head -1 || true)"
    [[ -n "$url" ]] && break
    sleep 0.1
  done
  if [[ -z "$url" ]]; then
    echo "platform-sim did not start" >&2
    cat "$out/platform-sim.out" >&2
    return 1
  fi

  mkdir -p "$out/client"
  cat >"$out/client/config.ini" <<INI
[WEB]
URL=$url/webservice/ZelkService?wsdl
[OSS]
Endpoint=oss.invalid
Bucket=zelk-demo
AccessKeyId=demo-key-id
AccessKeySecret=${PLATFORM_SIM_OSS_SECRET:-demo-key-secret}
Vhost=${url#http://}
UseSSL=0
INI
}

demo_window_config() {
  local out="$1"
  # The folder of pages is the scanner; the demo exam is a unified exam, and
  # its paper is the one the operator chose last.
  cat >>"$out/client/config.ini" <<INI
[VERSION]
MAIN=3.2.01
[SCANNER]
ImageFolder=$out/stack
[SYSTEM]
ExamType=1
LastExamId=E2601
LastPaperId=$code
INI
}
