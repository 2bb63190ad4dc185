" One mapping of every kind, with the options and the leader.
set relativenumber
set nois
leader <Space>

noremap H ^   # first non-blank in normal and visual mode
nnoremap L line_end
vnoremap q <Esc>
nnoremap U redo
nnoremap <Leader>w :w<CR>
nnoremap <leader>fr :action find_references
inoremap <D-s> :action save
inoremap <C-s> :action save<CR>
nnoremap gx :vimrc
nnoremap <C-S-x> d
nnoremap abcd x
nmap Q :q
nnoremap <S-Tab> :action prev_tab	trailing words are ignored
noremap <A-Up> :q!
