;;; eglot-trial.el --- `morvend lsp' in Emacs with eglot, as a user sets it up  -*- lexical-binding: t -*-

;; Run by run.sh in a folder holding the faulty morvend.yaml, with
;; `morvend' first in PATH and the how-to's set-up in the file that
;; TRIAL_SETUP names:
;;   emacs --batch -q -l eglot-trial.el
;; (-q, not -Q: the site start-up files activate eglot where it comes as a
;; package, as in Emacs 28.)
;; Prints what eglot shows and exits 0 when every check holds, 1 when one
;; fails, 77 when eglot is not installed.

(require 'cl-lib)
(require 'subr-x)
(unless (require 'eglot nil t)
  (message "SKIPPED: eglot is not installed")
  (kill-emacs 77))

;; Emacs has no YAML mode of its own before 29 (yaml-ts-mode, which needs
;; the grammar): users install yaml-mode. A bare stand-in for it, when it
;; is not there.
(unless (fboundp 'yaml-mode)
  (define-derived-mode yaml-mode text-mode "YAML")
  (add-to-list 'auto-mode-alist '("\\.ya?ml\\'" . yaml-mode)))

(load (getenv "TRIAL_SETUP") nil t)

(defvar trial-failures 0)
(defconst trial-patience 60
  "Seconds to wait for the server before a check fails: only a hung
server takes that long.")
;; eglot's own requests wait 10 seconds at most (its shutdown, 1.5), which a
;; loaded machine may take.
(setq jsonrpc-default-request-timeout trial-patience)

(defun trial-check (what ok &optional detail)
  (message "%s: %s%s" (if ok "ok" "FAIL") what (if detail (format " (%s)" detail) ""))
  (unless ok (cl-incf trial-failures)))

(defun trial-command-done ()
  "Run what waits for the end of a command, as the command loop does
after each one, and batch mode never."
  (run-hooks 'post-command-hook))

(defun trial-idle ()
  "Run the idle timers, as Emacs does once the user stops typing: eglot
sends its changes and flymake starts a check from them, and in batch
mode Emacs is never idle."
  (dolist (timer (copy-sequence timer-idle-list))
    (when (memq timer timer-idle-list)
      (cancel-timer timer)
      (apply (timer--function timer) (timer--args timer)))))

(defun trial-wait (what predicate)
  "Wait for PREDICATE, the user idle meanwhile; nil after `trial-patience'."
  (let ((give-up (+ (float-time) trial-patience)) result)
    (while (and (not (setq result (funcall predicate)))
                (< (float-time) give-up))
      (trial-idle)
      (accept-process-output nil 0.05))
    (unless result (trial-check (concat "waiting for " what) nil "gave up"))
    result))

(defun trial-diagnostics ()
  "The buffer's flymake diagnostics as \"line N: text\", in order."
  (sort (mapcar (lambda (d)
                  (format "line %d: %s"
                          (line-number-at-pos (flymake-diagnostic-beg d))
                          (flymake-diagnostic-text d)))
                (flymake-diagnostics))
        #'string<))

(defun trial-show-diagnostics (when)
  (message "flymake, %s:" when)
  (dolist (d (trial-diagnostics)) (message "  %s" d)))

(defun trial-wait-diagnostics (what expected)
  (trial-wait what (lambda () (equal (trial-diagnostics) expected)))
  (trial-show-diagnostics what)
  (trial-check what (equal (trial-diagnostics) expected)))

(defun trial-goto (line text)
  "Point at TEXT on LINE (from 1)."
  (goto-char (point-min))
  (forward-line (1- line))
  (search-forward text (line-end-position))
  (goto-char (match-beginning 0)))

(defun trial-hover (line text)
  "The hover at TEXT on LINE: its text and the text its range covers."
  (trial-goto line text)
  (let ((hover (jsonrpc-request (eglot--current-server-or-lose) :textDocument/hover
                                (eglot--TextDocumentPositionParams))))
    (list (and hover (eglot--hover-info (plist-get hover :contents)))
          (and hover (plist-get hover :range)
               (let ((r (eglot--range-region (plist-get hover :range))))
                 (buffer-substring-no-properties (car r) (cdr r)))))))

(defun trial-complete (choice)
  "Complete the word before point with CHOICE, as a user picks it from
what eglot offers; the offers."
  (pcase-let* ((`(,beg ,end ,table . ,props) (eglot-completion-at-point))
               (typed (buffer-substring-no-properties beg end))
               (offers (all-completions typed table))
               (picked (car (member choice offers))))
    (when picked
      (delete-region beg end)
      (insert picked)
      (funcall (plist-get props :exit-function) picked 'finished))
    offers))

(defvar trial-server nil)

(defun trial-run ()
  (find-file "morvend.yaml")
  (trial-command-done)
  (setq trial-server (trial-wait "eglot to connect"
                                 (lambda () (and eglot--managed-mode (eglot-current-server)))))
  (unless trial-server (error "eglot did not connect"))
  (message "server: %S" (plist-get (eglot--server-info trial-server) :name))

  (trial-wait-diagnostics
   "the faults, when the file opens"
   '("line 18: morvend: scenarios.boot.vms: unknown template \"client\""
     "line 19: morvend: scenarios.boot.watch.panic: on: fail, mark or event"))

  (pcase-let ((`(,text ,covers) (trial-hover 20 "timeout")))
    (message "hover at timeout: %S" text)
    (unless (fboundp 'gfm-view-mode)
      (trial-check "the hover is plain text, as eglot without a markdown mode asks"
                   (and text (not (string-match-p "[*`]" text)))))
    (trial-check "hover explains a scenario's timeout"
                 (and text (string-match-p "limit of the whole scenario" text)))
    (trial-check "hover covers the key" (equal covers "timeout") covers))
  ;; Past a character that takes two UTF-16 units, one in Emacs.
  (pcase-let ((`(,text ,covers) (trial-hover 19 "on:")))
    (trial-check "hover past an emoji" (and text (string-match-p "on" text)))
    (trial-check "hover past an emoji covers the key" (equal covers "on") covers))

  (trial-goto 19 "fial")
  (delete-char 4)
  (insert "fail")
  (trial-wait-diagnostics
   "a fault mended past an emoji"
   '("line 18: morvend: scenarios.boot.vms: unknown template \"client\""))

  (trial-goto 18 ", client")
  (delete-char (length ", client"))
  (trial-wait-diagnostics "the other fault mended" nil)

  ;; A half-typed key at the end of the scenario.
  (goto-char (point-max))
  (insert "    tim")
  (let ((offers (trial-complete "timing")))
    (message "completion at \"tim\": %s" (mapconcat #'substring-no-properties offers " "))
    ;; timeout is in the scenario already; template is a template's key.
    (trial-check "completion offers the scenario's keys it has not"
                 (and (member "timing" offers)
                      (not (member "timeout" offers)) (not (member "template" offers)))))
  (trial-check "the picked key is written with its colon"
               (equal (buffer-substring-no-properties (line-beginning-position) (point))
                      "    timing: ")
               (buffer-substring-no-properties (line-beginning-position) (point)))
  (insert "maybe")
  (trial-wait-diagnostics
   "a wrong value for the completed key"
   '("line 21: morvend: yaml: unmarshal errors:\n  line 21: cannot unmarshal !!str `maybe` into bool"))
  (delete-char (- (length "maybe")))
  (insert "true")
  (trial-wait-diagnostics "the value mended" nil)

  (with-temp-file "ci.yaml" (insert "steps: [build]\n"))
  (with-current-buffer (find-file-noselect "ci.yaml")
    (trial-command-done)
    (trial-check "another YAML file is left to its own server" (not eglot--managed-mode)
                 major-mode))

  (let ((proc (jsonrpc--process trial-server)))
    (eglot-shutdown trial-server nil trial-patience)
    (trial-check "eglot shut the server down" (not (process-live-p proc))
                 (format "Emacs saw %s %s" (process-status proc) (process-exit-status proc))))
  (let* ((file (getenv "TRIAL_SERVER_EXIT"))
         (code (and (trial-wait "the server to end" (lambda () (file-exists-p file)))
                    (with-temp-buffer
                      (insert-file-contents file)
                      (string-trim (buffer-string))))))
    (trial-check "the server ended with 0" (equal code "0") code)))

(condition-case err
    (trial-run)
  (error (trial-check "the trial ran to its end" nil (error-message-string err))))
(kill-emacs (if (zerop trial-failures) 0 1))
