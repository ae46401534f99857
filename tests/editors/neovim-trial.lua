-- `morvend lsp` in Neovim 0.7 to 0.9, set up as the how-to says for those
-- versions. Run by run.sh in a folder holding the faulty morvend.yaml, with
-- `morvend` first in PATH and the how-to's set-up in the file that
-- TRIAL_SETUP names:
--   nvim --headless --clean -u neovim-trial.lua
-- Prints what Neovim shows and exits 0 when every check holds, 1 when one
-- fails.

-- Seconds to wait for the server before a check fails: only a hung server
-- takes that long.
local patience_ms = 60000
local failures = 0

local function say(text)
  io.stderr:write(text .. '\n')
end

local function check(what, ok, detail)
  say((ok and 'ok: ' or 'FAIL: ') .. what .. (detail and (' (' .. tostring(detail) .. ')') or ''))
  if not ok then
    failures = failures + 1
  end
end

local function wait(what, predicate)
  local ok = vim.wait(patience_ms, predicate, 20)
  if not ok then
    check('waiting for ' .. what, false, 'gave up')
  end
  return ok
end

-- The buffer's diagnostics as "line N: text", lines from 1, in order.
local function diagnostics(buf)
  local out = {}
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    table.insert(out, string.format('line %d: %s', d.lnum + 1, d.message))
  end
  table.sort(out)
  return out
end

local function wait_diagnostics(buf, what, expected)
  wait(what, function()
    return vim.deep_equal(diagnostics(buf), expected)
  end)
  say('diagnostics, ' .. what .. ':')
  for _, d in ipairs(diagnostics(buf)) do
    say('  ' .. d)
  end
  check(what, vim.deep_equal(diagnostics(buf), expected))
end

-- The cursor on TEXT on LINE (from 1); its column in bytes.
local function goto_text(buf, line, text)
  local col = vim.api.nvim_buf_get_lines(buf, line - 1, line, true)[1]:find(text, 1, true)
  assert(col, text .. ' is not on line ' .. line)
  vim.api.nvim_win_set_cursor(0, { line, col - 1 })
  return col - 1
end

-- The language client attached to a buffer; nil when there is none.
local function client_of(buf)
  local _, client = next(vim.lsp.buf_get_clients(buf))
  return client
end

local function request(buf, method, params)
  local answers = vim.lsp.buf_request_sync(buf, method, params, patience_ms)
  for _, a in pairs(answers or {}) do
    if a.err then
      error(method .. ': ' .. vim.inspect(a.err))
    end
    return a.result
  end
end

-- The hover at TEXT on LINE: its text and what its range covers.
local function hover(buf, client, line, text)
  goto_text(buf, line, text)
  local h = request(buf, 'textDocument/hover', vim.lsp.util.make_position_params())
  if not h then
    return nil, nil
  end
  local r = h.range
  local covers
  if r then
    local from = vim.lsp.util._get_line_byte_from_position(buf, r.start, client.offset_encoding)
    local to = vim.lsp.util._get_line_byte_from_position(buf, r['end'], client.offset_encoding)
    covers = vim.api.nvim_buf_get_lines(buf, r.start.line, r.start.line + 1, true)[1]:sub(from + 1, to)
  end
  return h.contents.value, covers
end

-- The code the server ended with, which the stand-in for `morvend` writes.
local function server_exit()
  local f = io.open(os.getenv('TRIAL_SERVER_EXIT'))
  if not f then
    return nil
  end
  local code = f:read('*l')
  f:close()
  return code
end

local function replace(buf, line, text, by)
  local col = goto_text(buf, line, text)
  vim.api.nvim_buf_set_text(buf, line - 1, col, line - 1, col + #text, { by })
end

local function trial()
  vim.cmd('edit morvend.yaml')
  local buf = vim.api.nvim_get_current_buf()
  local client
  wait('the server to start', function()
    client = client_of(buf)
    return client and client.initialized
  end)
  if not client then
    error('no client for morvend.yaml')
  end
  say('server: ' .. client.name .. ', positions in ' .. client.offset_encoding)

  wait_diagnostics(buf, 'the faults, when the file opens', {
    'line 18: scenarios.boot.vms: unknown template "client"',
    'line 19: scenarios.boot.watch.panic: on: fail, mark or event',
  })

  local text, covers = hover(buf, client, 20, 'timeout')
  say('hover at timeout: ' .. vim.inspect(text))
  check('hover explains a scenario\'s timeout', text and text:find('limit of the whole scenario', 1, true))
  check('hover covers the key', covers == 'timeout', covers)
  -- Past a character of four bytes and two UTF-16 units.
  text, covers = hover(buf, client, 19, 'on:')
  check('hover past an emoji', text and text:find('on', 1, true))
  check('hover past an emoji covers the key', covers == 'on', covers)

  replace(buf, 19, 'fial', 'fail')
  wait_diagnostics(buf, 'a fault mended past an emoji', {
    'line 18: scenarios.boot.vms: unknown template "client"',
  })
  replace(buf, 18, ', client', '')
  wait_diagnostics(buf, 'the other fault mended', {})

  -- A half-typed key at the end of the scenario.
  vim.api.nvim_buf_set_lines(buf, -1, -1, true, { '    tim' })
  -- Where the cursor stands in insert mode, past the line's end: the normal
  -- mode's cursor cannot.
  local list = request(buf, 'textDocument/completion', {
    textDocument = vim.lsp.util.make_text_document_params(buf),
    position = { line = vim.api.nvim_buf_line_count(buf) - 1, character = 7 },
  })
  local offers, picked = {}, nil
  for _, item in ipairs(vim.lsp.util.extract_completion_items(list)) do
    offers[item.label] = true
    if item.label == 'timing' then
      picked = item
    end
  end
  say('completion at "tim": ' .. table.concat(vim.tbl_keys(offers), ' '))
  -- timeout is in the scenario already; template is a template's key.
  check('completion offers the scenario\'s keys it has not',
    offers.timing and offers.after and not offers.timeout and not offers.template)
  if picked then
    vim.lsp.util.apply_text_edits({ picked.textEdit }, buf, client.offset_encoding)
  end
  local last = vim.api.nvim_buf_line_count(buf)
  local written = vim.api.nvim_buf_get_lines(buf, last - 1, last, true)[1]
  check('the picked key is written with its colon', written == '    timing: ', written)

  vim.api.nvim_buf_set_text(buf, last - 1, #written, last - 1, #written, { 'maybe' })
  wait_diagnostics(buf, 'a wrong value for the completed key', {
    'line 21: yaml: unmarshal errors:\n  line 21: cannot unmarshal !!str `maybe` into bool',
  })
  replace(buf, 21, 'maybe', 'true')
  wait_diagnostics(buf, 'the value mended', {})

  local file = io.open('ci.yaml', 'w')
  file:write('steps: [build]\n')
  file:close()
  vim.cmd('edit ci.yaml')
  check('another YAML file is left to its own server', vim.bo.filetype == 'yaml'
    and client_of(0) == nil, vim.bo.filetype)

  vim.lsp.stop_client(client.id)
  wait('the server to end', function()
    return server_exit() ~= nil
  end)
  check('the server ended with 0', server_exit() == '0', server_exit())
end

dofile(os.getenv('TRIAL_SETUP'))

vim.api.nvim_create_autocmd('VimEnter', {
  callback = function()
    vim.schedule(function()
      local ok, err = xpcall(trial, debug.traceback)
      if not ok then
        check('the trial ran to its end', false, err)
      end
      vim.cmd(failures == 0 and 'qall!' or 'cquit 1')
    end)
  end,
})
